// Test helper: prints each argument it was given as UTF-8 between brackets,
// one per line, so a test can see exactly how its command line was split.
#include <stdio.h>
#include <windows.h>

int main(void) {
	int argc = 0;
	LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
	if (!argv)
		return 2;
	for (int i = 1; i < argc; i++) {
		char buf[4096];
		int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buf, sizeof(buf), NULL, NULL);
		if (n <= 0)
			return 3;
		printf("[%s]\n", buf);
	}
	LocalFree(argv);
	return 7;
}
