#include "core/io/file_access_zip.h"

#include <string.h>

#ifdef VEXEL_HAS_MINIZIP
#include <unzip.h>
#endif

ZipArchive *ZipArchive::instance = nullptr;

ZipArchive *ZipArchive::get_singleton() {
	return instance;
}

ZipArchive::ZipArchive() {
	instance = this;
}

ZipArchive::~ZipArchive() {
	// A newer archive object may have taken the pointer over, so it is cleared only when it still
	// points here.
	if (instance == this)
		instance = nullptr;
}

bool ZipArchive::file_exists(const String &p_name) const {
	return files.has(p_name);
}

#ifdef VEXEL_HAS_MINIZIP

// minizip reads the archive through FileAccess.

static void *_zip_open(voidpf opaque, const void *p_filename, int mode) {
	// Archives are opened for reading alone; returning null makes minizip's open fail.
	if (mode & ZLIB_FILEFUNC_MODE_WRITE)
		return nullptr;
	const char *name = (const char *)p_filename;
	return FileAccess::open(String::utf8(name), FileAccess::READ);
}

static uLong _zip_read(voidpf opaque, voidpf stream, void *buf, uLong size) {
	FileAccess *f = (FileAccess *)stream;
	int r = f->get_buffer((uint8_t *)buf, (int)size);
	// uLong is unsigned, so a negative result passed on would look like a huge byte count.
	return r < 0 ? 0 : (uLong)r;
}

static uLong _zip_write(voidpf opaque, voidpf stream, const void *buf, uLong size) {
	return 0;
}

static ZPOS64_T _zip_tell(voidpf opaque, voidpf stream) {
	return ((FileAccess *)stream)->get_pos();
}

// Returns 0 on success and -1 on failure, as minizip expects. An offset from the start needs no
// case of its own: it is already in pos.
static long _zip_seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
	FileAccess *f = (FileAccess *)stream;
	uint64_t pos = offset;
	switch (origin) {
		case ZLIB_FILEFUNC_SEEK_CUR:
			pos = f->get_pos() + offset;
			break;
		case ZLIB_FILEFUNC_SEEK_END: {
			// The offset arrives unsigned, so a negative one has to be cast back. With a length of
			// 1000, an offset of -22 gives 978.
			int64_t p = (int64_t)f->get_len() + (int64_t)offset;
			if (p < 0)
				return -1;
			pos = (uint64_t)p;
		} break;
		default:
			break;
	}
	// Refused rather than clamped, so that minizip learns that the position does not exist. The
	// end itself is allowed.
	if (pos > f->get_len())
		return -1;
	f->seek(pos);
	return 0;
}

static int _zip_close(voidpf opaque, voidpf stream) {
	FileAccess *f = (FileAccess *)stream;
	// Releases the file that _zip_open() created; minizip owns it in between.
	memdelete(f);
	return 0;
}

static int _zip_error(voidpf opaque, voidpf stream) {
	FileAccess *f = (FileAccess *)stream;
	Error e = f->get_error();
	// Reaching the end of the archive is ordinary while reading it, so it does not count as an
	// error.
	return (e != OK && e != ERR_FILE_EOF) ? 1 : 0;
}

static unzFile _open_archive(const String &p_path) {
	zlib_filefunc64_def io;
	memset(&io, 0, sizeof(io));
	io.zopen64_file = _zip_open;
	io.zread_file = _zip_read;
	io.zwrite_file = _zip_write;
	io.ztell64_file = _zip_tell;
	io.zseek64_file = _zip_seek;
	io.zclose_file = _zip_close;
	io.zerror_file = _zip_error;
	io.opaque = nullptr;
	CharString cs = p_path.utf8();
	return unzOpen2_64(cs.get_data(), &io);
}

// Opens the archive anew on each call, because a minizip handle has one current entry and one read
// position. Several files of the same archive can thus be open together. The caller ends the
// handle with close_handle().
void *ZipArchive::get_file_handle(const String &p_file) const {
	ERR_FAIL_COND_V(!file_exists(p_file), nullptr);
	const File &file = files[p_file];
	ERR_FAIL_INDEX_V(file.package, packages.size(), nullptr);

	unzFile pkg = _open_archive(packages[file.package].filename);
	ERR_FAIL_COND_V(!pkg, nullptr);
	unz64_file_pos fp;
	fp.pos_in_zip_directory = file.pos_in_zip_directory;
	fp.num_of_file = file.num_of_file;
	// Jumps to the place recorded at mounting, which saves a search through the directory by name.
	int unz_err = unzGoToFilePos64(pkg, &fp);
	if (unz_err != UNZ_OK || unzOpenCurrentFile(pkg) != UNZ_OK) {
		unzClose(pkg);
		ERR_FAIL_V(nullptr);
	}
	return pkg;
}

void ZipArchive::close_handle(void *p_handle) {
	if (!p_handle)
		return;
	// The entry is closed before the archive that holds it; afterwards the handle is invalid, so
	// callers set their pointer to null.
	unzCloseCurrentFile((unzFile)p_handle);
	unzClose((unzFile)p_handle);
}

// Goes by the extension, in either case, before opening anything. Nothing is added to packages,
// files or the registry until the loop has ended without a refusal.
bool ZipArchive::try_open_pack(const String &p_path) {
	String ext = p_path.extension().to_lower();
	if (ext != "zip" && ext != "pcz")
		return false;

	unzFile zfile = _open_archive(p_path);
	if (!zfile)
		return false;

	unz_global_info64 gi;
	int err = unzGetGlobalInfo64(zfile, &gi);
	if (err != UNZ_OK) {
		unzClose(zfile);
		return false;
	}

	// Read and check the whole directory before mounting anything.
	struct Pending {
		String path;
		File file;
	};
	Vector<Pending> pending;
	bool hostile = false;
	// The index the package will get when it is appended below; nothing may be added to packages
	// in between.
	int pkg_num = packages.size();

	// An archive without entries skips this step and is mounted as an empty one.
	if (gi.number_entry > 0 && unzGoToFirstFile(zfile) != UNZ_OK)
		hostile = true;
	for (uint64_t i = 0; i < gi.number_entry && !hostile; i++) {
		// Moving on at the top of the loop lets the continue statements below skip an entry
		// without getting stuck on it.
		if (i > 0 && unzGoToNextFile(zfile) != UNZ_OK) {
			hostile = true; // the directory is cut short
			break;
		}
		char filename_inzip[4096];
		unz_file_info64 file_info;
		err = unzGetCurrentFileInfo64(zfile, &file_info, filename_inzip, sizeof(filename_inzip), nullptr, 0, nullptr, 0);
		// The terminating zero needs a byte too: a name of 4095 bytes fits, one of 4096 does not.
		if (err == UNZ_OK && file_info.size_filename >= sizeof(filename_inzip))
			err = UNZ_BADZIPFILE; // a name we could only read cut short
		// Leaves out this entry and goes on with the next, unlike a bad path, which refuses the
		// archive.
		ERR_CONTINUE(err != UNZ_OK);

		String name;
		name.parse_utf8(filename_inzip);
		if (name.ends_with("/")) {
			// a directory entry: its files come with their own entries, but
			// it must not point outside the project either
			String d = name.substr(0, name.length() - 1);
			if (!d.empty() && !PackedData::normalize_entry_path(d, nullptr)) {
				ERR_PRINTS("ZIP entry with a path outside the project: " + name);
				hostile = true;
			}
			// After a bad directory name the loop still ends here, through the test of hostile in
			// its condition.
			continue;
		}
		Pending pe;
		if (!PackedData::normalize_entry_path(name, &pe.path)) {
			ERR_PRINTS("ZIP entry with a path outside the project: " + name);
			hostile = true;
			break;
		}
		unz64_file_pos fpos;
		unzGetFilePos64(zfile, &fpos);
		pe.file.package = pkg_num;
		pe.file.pos_in_zip_directory = fpos.pos_in_zip_directory;
		pe.file.num_of_file = fpos.num_of_file;
		pending.push_back(pe);
	}
	// Every way out of the loop passes here, so the handle is closed before the verdict is looked
	// at.
	unzClose(zfile);

	if (hostile)
		return false;

	Package pkg;
	pkg.filename = p_path;
	packages.push_back(pkg);

	static const uint8_t zero_md5[16] = {};
	for (int i = 0; i < pending.size(); i++) {
		// A path already known from an earlier archive is overwritten here just as in the
		// registry, so the two keep agreeing on the newest one.
		files[pending[i].path] = pending[i].file;
		// Offset 1 is a placeholder, since 0 would mark the entry as erased. The real position is
		// in files, and the size is read from the archive when the entry is opened.
		PackedData::get_singleton()->add_path(p_path, pending[i].path, 1, 0, zero_md5, this);
	}
	return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	FileAccessZip *f = memnew(FileAccessZip(p_path, *p_file));
	if (!f->is_open()) {
		memdelete(f);
		return nullptr;
	}
	return f;
}

// FileAccessZip

Error FileAccessZip::_reopen_entry() {
	// The old handle is given up first, so after a failure zfile is null and the file counts as
	// closed. On success decoding starts at byte 0 again, and pos has to follow.
	ZipArchive::close_handle(zfile);
	zfile = nullptr;
	ZipArchive *arch = ZipArchive::get_singleton();
	ERR_FAIL_COND_V(!arch, FAILED);
	zfile = arch->get_file_handle(path);
	ERR_FAIL_COND_V(!zfile, FAILED);
	pos = 0;
	return OK;
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	close();

	ERR_FAIL_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);
	// Has to be set before _reopen_entry(), which looks the entry up by this path.
	path = p_path;
	Error err = _reopen_entry();
	if (err != OK)
		return err;

	unz_file_info64 file_info;
	// The null buffers tell minizip that the name, extra field and comment are not wanted.
	if (unzGetCurrentFileInfo64((unzFile)zfile, &file_info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
		close();
		return FAILED;
	}
	uncompressed_size = file_info.uncompressed_size;
	at_eof = false;
	error = OK;
	return OK;
}

void FileAccessZip::close() {
	ZipArchive::close_handle(zfile);
	zfile = nullptr;
}

bool FileAccessZip::is_open() const {
	return zfile != nullptr;
}

// Moves forward by decoding and throwing away the data, so the cost grows with the distance. From
// 10000 back to 9000 the entry is reopened and read in steps of 4096, 4096 and 808 bytes. Targets
// past the end are clamped to it.
void FileAccessZip::seek(uint64_t p_position) {
	ERR_FAIL_COND(!zfile);
	if (p_position > uncompressed_size)
		p_position = uncompressed_size;
	at_eof = false;
	if (p_position < pos) {
		// Entries cannot seek: start again and decode forward.
		if (_reopen_entry() != OK) {
			error = ERR_FILE_CANT_READ;
			at_eof = true;
			return;
		}
	}
	uint8_t buf[4096];
	while (pos < p_position) {
		uint64_t want = p_position - pos;
		int n = unzReadCurrentFile((unzFile)zfile, buf, want > sizeof(buf) ? (unsigned)sizeof(buf) : (unsigned)want);
		// Zero means that the data ended before the target, a negative value that it could not be
		// decoded. Either way pos stays at what was really reached.
		if (n <= 0) {
			if (n < 0)
				error = ERR_FILE_CORRUPT;
			at_eof = true;
			return;
		}
		pos += n;
	}
}

void FileAccessZip::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!zfile);
	int64_t p = (int64_t)uncompressed_size + p_position;
	seek(p < 0 ? 0 : (uint64_t)p);
}

uint64_t FileAccessZip::get_pos() const {
	ERR_FAIL_COND_V(!zfile, 0);
	return pos;
}

uint64_t FileAccessZip::get_len() const {
	ERR_FAIL_COND_V(!zfile, 0);
	return uncompressed_size;
}

bool FileAccessZip::eof_reached() const {
	ERR_FAIL_COND_V(!zfile, true);
	return at_eof;
}

uint8_t FileAccessZip::get_8() {
	uint8_t ret = 0;
	// On failure or at the end ret keeps its 0, so callers tell that from a real zero byte with
	// eof_reached() or get_error().
	get_buffer(&ret, 1);
	return ret;
}

int FileAccessZip::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(!zfile, -1);
	if (p_length <= 0)
		return 0;
	// unzeof() is true once all bytes have been delivered. Reading exactly the last 100 bytes
	// therefore returns 100 with at_eof clear, and the next call returns 0 and sets it.
	at_eof = unzeof((unzFile)zfile) != 0;
	if (at_eof)
		return 0;
	int read = unzReadCurrentFile((unzFile)zfile, p_dst, (unsigned)p_length);
	if (read < 0) {
		error = ERR_FILE_CORRUPT; // damaged data or a failed checksum
		at_eof = true;
		return 0;
	}
	pos += read;
	if (read < p_length)
		at_eof = true;
	return read;
}

Error FileAccessZip::get_error() const {
	// Comes first because damaged data also sets at_eof and would otherwise pass for a normal end.
	// The error lasts until _open() clears it; seeking does not.
	if (error != OK)
		return error;
	if (!zfile)
		return ERR_UNCONFIGURED;
	if (eof_reached())
		return ERR_FILE_EOF;
	return OK;
}

#else // no minizip in this build

void *ZipArchive::get_file_handle(const String &p_file) const {
	return nullptr;
}

void ZipArchive::close_handle(void *p_handle) {
}

// Speaks up only for ZIP extensions; other files are declined silently, as this is just one of the
// sources asked.
bool ZipArchive::try_open_pack(const String &p_path) {
	String ext = p_path.extension().to_lower();
	if (ext != "zip" && ext != "pcz")
		return false;
	ERR_PRINTS("Cannot open '" + p_path + "': ZIP packs are not supported in this build (no minizip)");
	return false;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	ERR_PRINT("ZIP packs are not supported in this build (no minizip)");
	return nullptr;
}

Error FileAccessZip::_reopen_entry() {
	return ERR_UNAVAILABLE;
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	ERR_PRINT("ZIP packs are not supported in this build (no minizip)");
	return ERR_UNAVAILABLE;
}

void FileAccessZip::close() {}
bool FileAccessZip::is_open() const { return false; }
void FileAccessZip::seek(uint64_t p_position) {}
void FileAccessZip::seek_end(int64_t p_position) {}
uint64_t FileAccessZip::get_pos() const { return 0; }
uint64_t FileAccessZip::get_len() const { return 0; }
// Reporting the end at once stops loops that read until eof_reached().
bool FileAccessZip::eof_reached() const { return true; }
uint8_t FileAccessZip::get_8() { return 0; }
int FileAccessZip::get_buffer(uint8_t *p_dst, int p_length) { return 0; }
Error FileAccessZip::get_error() const { return ERR_UNAVAILABLE; }

#endif

void FileAccessZip::store_8(uint8_t p_dest) {
	ERR_FAIL();
}

bool FileAccessZip::file_exists(const String &p_name) {
	return false;
}

FileAccessZip::FileAccessZip(const String &p_path, const PackedData::PackedFile &p_file) {
	// The result is dropped here; get_file() learns of a failure through is_open(). p_file is not
	// needed, as the entry is found by its path.
	_open(p_path, FileAccess::READ);
}

FileAccessZip::~FileAccessZip() {
	close();
}
