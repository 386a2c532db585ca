// A shared library that is not a bundle: it exports no activator entry point.
extern "C" int notABundle() {
    return 42;
}
