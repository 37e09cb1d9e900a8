// ZAN: molecular magnetism from model Hamiltonians.
#include "app_main.h"

int main(int argc, char** argv) { return zan_app_main(argc, argv); }
