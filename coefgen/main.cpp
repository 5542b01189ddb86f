// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"

int main() { coefgen::convert(coefgen::askSettings()); }
