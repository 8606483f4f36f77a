// A plain program that links libprotocolo.so and issues a receipt for the station file it is given, as a program
// of another vendor would: no Qt, no station core of its own. Prints the result.
#include "protocolo/GeraProtocolo.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: host-protocolo ARQUIVO.ini\n");
        return 2;
    }
    std::printf("%d\n", GeraProtocolo(argv[1]));
    return 0;
}
