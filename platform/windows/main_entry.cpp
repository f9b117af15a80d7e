#include "main/main.h"
#include "platform/windows/os_windows.h"

#include <locale.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

// Process entry of the Windows build: the wide command line is split and
// converted to UTF-8 for the start-up driver.
int main(int, char **) {
	int argc = 0;
	LPWSTR *wc = CommandLineToArgvW(GetCommandLineW(), &argc);
	if (!wc) {
		printf("CommandLineToArgvW failed\n");
		return 0;
	}

	OS_Windows os;

	setlocale(LC_CTYPE, "");

	char **argv = (char **)malloc(sizeof(char *) * (argc + 1));
	for (int i = 0; i < argc; i++) {
		int len = WideCharToMultiByte(CP_UTF8, 0, wc[i], -1, nullptr, 0, nullptr, nullptr);
		argv[i] = (char *)malloc(len > 0 ? len : 1);
		if (len <= 0 || !WideCharToMultiByte(CP_UTF8, 0, wc[i], -1, argv[i], len, nullptr, nullptr))
			argv[i][0] = 0;
	}
	argv[argc] = nullptr;
	LocalFree(wc);

	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err == OK && os.has_initialize_failed()) {
		// Without its window or GL context the game cannot run.
		Main::cleanup();
		err = ERR_CANT_CREATE;
	}
	if (err != OK) {
		for (int i = 0; i < argc; i++)
			free(argv[i]);
		free(argv);
		return 255;
	}

	if (Main::start())
		os.run();
	else if (os.get_exit_code() == 0 && !Main::is_export_run())
		os.set_exit_code(1); // the game could not start: never report success

	Main::cleanup();

	for (int i = 0; i < argc; i++)
		free(argv[i]);
	free(argv);

	return os.get_exit_code();
}
