// The program whose precompiled header the test programs share: it is
// never built, only its header is.
int main() { return 0; }
