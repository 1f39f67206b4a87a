// A module with one entry point, for the loading tests.
extern "C" __attribute__((visibility("default"))) int PlatformTestAnswer() {
    return 42;
}
