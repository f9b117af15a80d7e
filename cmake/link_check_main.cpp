// The entry of the link checks: never run, only linked (see CMakeLists.txt).
int main() {
	return 0;
}
