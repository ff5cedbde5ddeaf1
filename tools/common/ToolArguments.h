/* What every tool answers alike. --help or -h as the first argument asks for
 * the usage on standard output (exit 0). An argument that looks like an option
 * where a tool expects a path or a value is a wrong option: the usage goes to
 * standard error (exit 2), and no file is ever named after it. Plain C, for
 * the window-manager helpers too. */
#ifndef LUMORA_TOOLS_TOOL_ARGUMENTS_H
#define LUMORA_TOOLS_TOOL_ARGUMENTS_H

#include <string.h>

/* "-" alone is the usual name of the standard streams, and "-2" a negative
 * number: neither is an option. */
static inline int ToolIsOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0' && (argument[1] < '0' || argument[1] > '9');
}

static inline int ToolAsksForHelp(int argc, char** argv) {
    return argc > 1 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
}

#endif
