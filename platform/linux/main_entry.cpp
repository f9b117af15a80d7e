#include <locale.h>

#include "main/main.h"
#include "platform/linux/os_linux.h"

// Process entry of the Linux build.
int main(int argc, char *argv[]) {
	OS_Linux os;

	setlocale(LC_CTYPE, "");

	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK)
		return 255;

	if (Main::start())
		os.run();
	else if (os.get_exit_code() == 0 && !Main::is_export_run())
		os.set_exit_code(1); // the game could not start: never report success

	Main::cleanup();

	return os.get_exit_code();
}
