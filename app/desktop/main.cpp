#include <cstdio>

int main() {
    std::printf("varnello %s\n", VARNELLO_VERSION);
    return 0;
}
