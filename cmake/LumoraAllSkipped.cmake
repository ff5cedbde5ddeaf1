# LUMORA_ALL_SKIPPED: the end of gtest's output when every test it ran
# skipped: none passed, the skipped ones listed, and nothing after them. A
# failure (of a test, or of a suite's set-up, which gtest reports after the
# list) or a sanitizer's report comes after and keeps the entry from counting
# as skipped; the program's exit code then fails it.
set(LUMORA_ALL_SKIPPED "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
