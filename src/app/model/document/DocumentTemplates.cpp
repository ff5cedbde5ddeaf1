/*
 * Holds the table of document kinds and picks one for a path. The lookup splits each entry's
 * document string to get its extension, and results are positions in the table, so its order
 * matters.
 */
#include "DocumentTemplates.h"

#include <strings.h>

const std::vector<DocumentTemplateInfo>& DocumentTemplates() {
    using K = DocumentTemplateInfo::Kind;
    static const std::vector<DocumentTemplateInfo> templates{
        {130, K::kContactSheet, "\nFolder\nContact Sheet\n\n\nZynLumoraContactSheet\nZyn Lumora Contact Sheet"},
        {129, K::kPreview, "\nZyn TIFF\nZyn TIFF File\nZyn TIFF Files (*.tif)\n.tif\nZynTIFFFile\nZyn TIFF File"},
        {148, K::kPreview, "\nZyn Raw\nZyn Raw File\nZyn Raw Files (*.zyr)\n.zyr\nZynRawFile\nZyn Raw File"},
        {131, K::kPreview, "\nArchive\nZyn JPEG File\nZyn JPEG Files (*.jpg)\n.jpg\nZynJPEGFile\nZyn JPEG File"},
        {140, K::kAutomation, "\nZyn Image\nZyn Image File\n\n\nLumora\nZyn Lumora Image Browser"},
    };
    return templates;
}

// Each newline moves to the next field, so a leading one leaves windowTitle empty and .tif lands
// in filterExt, the fifth. A seventh newline ends the reading.
DocStringFields SplitDocString(const char* docString) {
    DocStringFields f;
    std::string* fields[] = {&f.windowTitle, &f.docName,       &f.fileNewName,    &f.filterName,
                             &f.filterExt,   &f.regFileTypeId, &f.regFileTypeName};
    size_t index = 0;
    for (const char* p = docString; p && *p; ++p) {
        if (*p == '\n') {
            if (++index == std::size(fields)) break;
        } else {
            *fields[index] += *p;
        }
    }
    return f;
}

int TemplateIndexForPath(const std::string& path, bool isFolder) {
    // Relies on the contact sheet being the first entry.
    if (isFolder) return 0;
    const auto& templates = DocumentTemplates();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the name alone, so a dot in a folder's name is not taken for an extension.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot);
        for (size_t i = 0; i < templates.size(); ++i) {
            const std::string wanted = SplitDocString(templates[i].docString).filterExt;
            // Kinds without an extension are skipped. IMG.TIF gives index 1, while a .tiff file
            // matches nothing and falls through to the raw preview, index 2.
            if (!wanted.empty() && ::strcasecmp(wanted.c_str(), extension.c_str()) == 0) return int(i);
        }
    }
    // The sheet shows every file some kind opens (a newest-model raw file
    // has an extension of its own): the raw preview tries them all, and
    // tells "Unsupported image type." for a file none of them takes.
    for (size_t i = 0; i < templates.size(); ++i)
        if (templates[i].resourceId == kRawPreviewTemplate) return int(i);
    // Reached only if the table has no raw preview entry.
    return -1;
}
