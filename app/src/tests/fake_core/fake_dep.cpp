// A library that the third fake core variant needs and that is not on the search path.
extern "C" __attribute__((visibility("default"))) int arwk_fake_dependency(void) { return 7; }
