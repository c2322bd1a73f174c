#include "shell/UMApplication.h"

int main(int argc, char** argv) { return UmbracastMain(argc, argv); }
