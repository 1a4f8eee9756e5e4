#include <cstdio>

int main() {
    std::fprintf(stderr, "kestravo: the show is not built yet; nothing to render.\n");
    return 1;
}
