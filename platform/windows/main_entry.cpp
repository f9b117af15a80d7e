#include <stdio.h>

// Process entry of the Linux build (replaced by the real start-up driver).
int main(int argc, char **argv) {
	fprintf(stderr, "vexel: not built yet\n");
	return 255;
}
