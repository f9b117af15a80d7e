#ifndef VX_PROJECT_EXPORT_H
#define VX_PROJECT_EXPORT_H

#include "core/error_list.h"
#include "core/ustring.h"

// Exports a project folder (the one holding engine.cfg) as a pack file, or
// as an executable with the pack appended, which finds the pack in itself
// and runs the project with no arguments.
//
// Only regular files inside the folder are packed: symbolic links are
// never followed, hidden entries (".git", ".import", ...), entries whose
// name begins with "build" and "*.import" files are left out. The
// destination must lie outside the folder and must not be the template;
// it is written to a temporary file beside it and renamed into place, so
// a failed export leaves no destination behind.
class ProjectExport {
public:
	// Sets r_error to a message for the user when the result is not OK.
	static Error export_pack(const String &p_project_dir, const String &p_dest, String &r_error, int *r_file_count = nullptr);
	static Error export_executable(const String &p_project_dir, const String &p_template, const String &p_dest, String &r_error, int *r_file_count = nullptr);
};

#endif
