// filtergen: writes the sharpening plug-in's built-in filters.
//   filtergen source FILE.cpp [ID...]  the resource table a plug-in is built with
//                                      (every built-in filter, or the ones named)
//   filtergen raw ID FILE         one filter buffer as it is embedded
#include "../common/ToolArguments.h"
#include "BuiltInFilters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

int usage(std::ostream& to = std::cerr) {
    to << "usage: filtergen source FILE.cpp [ID...] | filtergen raw 2003|2004|2005 FILE\n";
    return 2;
}

bool build(int32_t id, std::vector<uint8_t>& bytes) {
    std::string why;
    bytes = filtergen::BuiltInFilter(id, why);
    if (bytes.empty()) std::cerr << "filter " << id << ": " << why << "\n";
    return !bytes.empty();
}

bool writeAll(const std::string& path, const std::string& text) {
    // Binary mode keeps newlines and raw filter bytes as given, and the string may hold zero
    // bytes. The flush brings out write errors before the result is read; a path that did not open
    // also gives false.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

int source(const std::string& path, const std::vector<int32_t>& ids) {
    std::ostringstream s;
    s << "// Written by filtergen: the built-in FILTER resources.\n#include \"ORVEXCMS.h\"\n\nnamespace {\n";
    for (int32_t id : ids) {
        std::vector<uint8_t> bytes;
        // The text is gathered in memory first, so a filter that fails to build leaves the file at
        // path untouched.
        if (!build(id, bytes)) return 1;
        s << "const unsigned char kFilter" << id << "[" << bytes.size() << "] = {";
        // The cast makes the bytes print as numbers, since a stream shows an unsigned char as a
        // character.
        for (size_t i = 0; i < bytes.size(); ++i) s << (i % 24 ? "" : "\n    ") << unsigned(bytes[i]) << ",";
        s << "\n};\n";
    }
    // A const array at namespace scope has internal linkage in C++; the extern declaration ahead
    // of the definition is what makes the table visible outside its source file.
    s << "} // namespace\n\nextern \"C\" {\nextern __attribute__((visibility(\"default\"))) const VxResourceEntry "
         "VxResourceTable[];\nconst VxResourceEntry VxResourceTable[] = {\n";
    for (int32_t id : ids) s << "    {\"FILTER\", " << id << ", kFilter" << id << ", sizeof kFilter" << id << "},\n";
    // The null entry marks the end, as the table carries no count.
    s << "    {nullptr, 0, nullptr, 0}};\n}\n";
    if (!writeAll(path, s.str())) {
        std::cerr << path << ": cannot write\n";
        return 1;
    }
    return 0;
}

int raw(const char* idText, const std::string& path) {
    // Text that is no number becomes 0, which BuiltInFilter refuses, so such an id ends with exit
    // code 1 here but with the usage text and 2 under source.
    const int32_t id = int32_t(std::strtol(idText, nullptr, 10));
    std::vector<uint8_t> bytes;
    if (!build(id, bytes)) return 1;
    if (!writeAll(path, std::string(bytes.begin(), bytes.end()))) {
        std::cerr << path << ": cannot write\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (ToolAsksForHelp(argc, argv)) {
        usage(std::cout);
        return 0;
    }
    for (int i = 2; i < argc; ++i)
        if (ToolIsOption(argv[i])) return usage();
    if (argc >= 3 && std::strcmp(argv[1], "source") == 0) {
        std::vector<int32_t> ids(std::begin(filtergen::kBuiltInIds), std::end(filtergen::kBuiltInIds));
        // Named ids replace the full list and keep their order in both the arrays and the table.
        if (argc > 3) ids.clear();
        for (int i = 3; i < argc; ++i) {
            const int32_t id = int32_t(std::strtol(argv[i], nullptr, 10));
            if (filtergen::BuiltInFilterSize(id) == 0) return usage();
            ids.push_back(id);
        }
        return source(argv[2], ids);
    }
    if (argc == 4 && std::strcmp(argv[1], "raw") == 0) return raw(argv[2], argv[3]);
    return usage();
}
