// The file functions of game code: binary and text file slots, the single text file, files and
// folders, the directory search and the file-name parts.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Files.h"
#include "services/File_Find.h"
#include "services/File_Name.h"
#include "services/File_Path.h"
#include "services/File_Slots.h"
#include "services/Secure_Mode.h"
#include "services/Write_Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qx {

// The tables are built on the first call, so they are ready whichever code asks first. Each call
// gives the same object, which the functions below share as their only state.
FileTables &Files() {
    static FileTables tables;
    return tables;
}

// Can be called at any time and more than once, since closed slots pass through unchanged. Errors
// on closing are not reported here.
void CloseAllFiles() {
    FileTables &t = Files();
    for (RBinaryFile &b : t.binary) {
        if (b.fd >= 0) ::close(b.fd);
        b = RBinaryFile();
    }
    for (CTextFile &f : t.text)
        f.Close();
    t.single.Close();
    t.searching = false;
    t.found.clear();
    t.next_found = 0;
}

namespace {

void Error(const std::string &message) {
    ReportActionError(message, false);
}

std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// Secure mode refuses names with a folder in them.
bool Refused(const std::string &name, const std::string &message) {
    // True means that the message has already been reported and the caller must stop before
    // touching the file.
    if (!SecureMode() || PlainFileName(name)) return false;
    Error(message);
    return true;
}

// Binary files.

RBinaryFile *OpenBinary(const RValue &index) {
    // The range is tested on the 64-bit value before it is used as an index, so negative and huge
    // numbers never reach the array. A slot whose open failed passes, which is why callers must
    // still look at fd.
    const int64_t i = ArgInt(index);
    if (i < 1 || i > FileSlotCount || !Files().binary[size_t(i)].in_use) {
        Error("File is not opened.");
        return nullptr;
    }
    return &Files().binary[size_t(i)];
}

void file_bin_open(QX_ARGS) {
    auto &slots = Files().binary;
    int free = 0;
    // Takes the lowest free slot. 0 can stand for none, because index 0 is unused.
    for (int i = 1; i <= FileSlotCount && !free; ++i)
        if (!slots[size_t(i)].in_use) free = i;
    if (!free) {
        Error("Cannot open another file (maximum exceeded).");
        return;
    }
    RBinaryFile &b = slots[size_t(free)];
    b.in_use = true;
    b.path = GamePathToHost(Text(args[0]));
    const int64_t mode = ArgInt(args[1]);
    // Mode 0 reads, 1 writes and any other value does both. No O_CREAT is given, so a missing file
    // is an error here; file_bin_rewrite is what creates one.
    const int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    // O_CLOEXEC keeps the descriptor from being passed on to programs the game starts.
    b.fd = ::open(b.path.c_str(), flags | O_CLOEXEC);
    struct stat st {};
    // A folder can be opened for reading without an error, so the kind of file is checked
    // afterwards and a folder is treated as a failed open.
    if (b.fd >= 0 && (::fstat(b.fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(b.fd);
        b.fd = -1;
    }
    if (b.fd < 0) Error("Error opening binary file.");
    // The slot number is given back even after a failed open. The slot stays taken until
    // file_bin_close is called for it.
    result.SetReal(free);
}

void file_bin_rewrite(QX_ARGS) {
    const int64_t i = ArgInt(args[0]);
    if (i < 1 || i > FileSlotCount || !Files().binary[size_t(i)].in_use) {
        Error("Trying to rewrite unopened file.");
        return;
    }
    RBinaryFile &b = Files().binary[size_t(i)];
    if (b.fd >= 0) ::close(b.fd);
    // Opens the path kept in the slot again, creating or emptying the file. Access is now for
    // reading and writing, whatever mode file_bin_open was given. If this fails the slot stays
    // taken with fd at -1.
    b.fd = ::open(b.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (b.fd < 0) Error("Error rewriting file.");
}

void file_bin_close(QX_ARGS) {
    const int64_t i = ArgInt(args[0]);
    if (i < 1 || i > FileSlotCount || !Files().binary[size_t(i)].in_use) {
        Error("Trying to close unopened file.");
        return;
    }
    RBinaryFile &b = Files().binary[size_t(i)];
    // A slot whose open failed has nothing to close and reports an error, but it is freed on the
    // next line all the same.
    const bool ok = b.fd >= 0 && ::close(b.fd) == 0;
    b = RBinaryFile();
    if (!ok) Error("Error closing file.");
}

void file_bin_size(QX_ARGS) {
    RBinaryFile *b = OpenBinary(args[0]);
    if (!b) return;
    // fstat gives the size without moving the position, so the next read or write is not affected.
    struct stat st {};
    if (b->fd < 0 || ::fstat(b->fd, &st) != 0) {
        Error("Error retrieving file size.");
        return;
    }
    result.SetReal(double(st.st_size));
}

void file_bin_position(QX_ARGS) {
    RBinaryFile *b = OpenBinary(args[0]);
    if (!b) return;
    // Seeking by 0 from the current position moves nothing and returns where the file stands.
    const off_t p = b->fd < 0 ? -1 : ::lseek(b->fd, 0, SEEK_CUR);
    if (p < 0) {
        Error("Error retrieving file position.");
        return;
    }
    result.SetReal(double(p));
}

void file_bin_seek(QX_ARGS) {
    RBinaryFile *b = OpenBinary(args[0]);
    if (!b) return;
    const int64_t p = ArgInt(args[1]);
    // A position past the end is accepted, as lseek allows it; a negative one is an error.
    if (b->fd < 0 || p < 0 || ::lseek(b->fd, off_t(p), SEEK_SET) < 0) Error("Error seeking.");
}

void file_bin_read_byte(QX_ARGS) {
    RBinaryFile *b = OpenBinary(args[0]);
    if (!b) return;
    unsigned char c = 0;
    ssize_t n;
    do
        n = b->fd < 0 ? -1 : ::read(b->fd, &c, 1);
    while (n < 0 && errno == EINTR);
    // At the end of the file read gives 0, which is reported like a failed read, and result is not
    // set.
    if (n != 1) {
        Error("Error reading byte.");
        return;
    }
    result.SetReal(c);
}

void file_bin_write_byte(QX_ARGS) {
    RBinaryFile *b = OpenBinary(args[0]);
    if (!b) return;
    // Only the low 8 bits are written: 256 gives 0 and -1 gives 255.
    const unsigned char c = static_cast<unsigned char>(ArgInt(args[1]) & 0xff);
    ssize_t n;
    do
        n = b->fd < 0 ? -1 : ::write(b->fd, &c, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) {
        // Without an open file errno says nothing about this write, so only the plain message is
        // given. A write that returns 0 sets no errno either, so a full disk is named as the
        // cause.
        if (b->fd < 0)
            Error(MsgWriteFailed);
        else
            ReportWriteFailure(MsgWriteFailed, b->path, n == 0 ? ENOSPC : errno);
    }
}

// Text files in slots.

int FreeTextSlot() {
    // A slot is free when its mode is Closed, so one whose open failed still counts as taken. 0
    // means none was free and that this has been reported; callers just return.
    for (int i = 1; i <= FileSlotCount; ++i)
        if (Files().text[size_t(i)].mode() == TextMode::Closed) return i;
    Error("Cannot open another file (maximum exceeded).");
    return 0;
}

void file_text_open_read(QX_ARGS) {
    const std::string name = Text(args[0]);
    const int slot = FreeTextSlot();
    if (!slot) return;
    const std::string path = GamePathToHost(name);
    // A missing file is no error: nothing is reported, result is not set and the slot stays free.
    // A file that exists but can't be opened is reported, and its slot number is still returned.
    if (!FileExists(path)) return;
    if (!Files().text[size_t(slot)].OpenRead(path)) Error("Error opening file for reading.");
    result.SetReal(slot);
}

void file_text_open_write(QX_ARGS) {
    const std::string name = Text(args[0]);
    const int slot = FreeTextSlot();
    // The slot is looked for first, so with all slots taken only that error is reported and the
    // secure mode check is not reached.
    if (!slot || Refused(name, "In secure mode you cannot write file " + name)) return;
    if (!Files().text[size_t(slot)].OpenWrite(GamePathToHost(name))) Error("Error opening file for writing.");
    result.SetReal(slot);
}

void file_text_open_append(QX_ARGS) {
    const std::string name = Text(args[0]);
    const int slot = FreeTextSlot();
    if (!slot || Refused(name, "In secure mode you cannot append to file " + name)) return;
    // Appending creates the file when it is missing, so there is no FileExists test as there is
    // for reading.
    if (!Files().text[size_t(slot)].OpenAppend(GamePathToHost(name)))
        Error("Error opening file for appending.");
    result.SetReal(slot);
}

void file_text_close(QX_ARGS) {
    const int64_t i = ArgInt(args[0]);
    if (i < 1 || i > FileSlotCount) {
        Error("Trying to close unexisting text file.");
        return;
    }
    CTextFile &f = Files().text[size_t(i)];
    // A slot that is already closed is passed over quietly, unlike in file_bin_close; only a
    // number outside 1 to 32 is an error. A slot whose open failed reports an error here but
    // becomes free.
    if (f.mode() == TextMode::Closed) return;
    if (!f.Close()) Error("Error closing file.");
}

// Finds the slot only if it is in the wanted mode, so reading from a file opened for writing is
// refused. A failed open keeps its mode and passes; the later read then fails, and the later write
// does nothing.
CTextFile *TextFor(const RValue &index, TextMode mode, const char *message) {
    const int64_t i = ArgInt(index);
    if (i < 1 || i > FileSlotCount || Files().text[size_t(i)].mode() != mode) {
        Error(message);
        return nullptr;
    }
    return &Files().text[size_t(i)];
}
CTextFile *Reading(const RValue &index) {
    return TextFor(index, TextMode::Reading, "File is not opened for reading.");
}
CTextFile *Writing(const RValue &index) {
    return TextFor(index, TextMode::Writing, "File not opened for writing.");
}

// The reads and writes shared by the slots and the single file.
void ReadString(CTextFile *f, RValue &result) {
    // A null file means that Reading or SingleReading has already reported the error, so nothing
    // is added here.
    if (!f) return;
    std::string s;
    if (!f->ReadString(s)) {
        Error("Error reading string.");
        return;
    }
    result.SetString(s);
}
void ReadReal(CTextFile *f, RValue &result) {
    if (!f) return;
    double x = 0;
    // Unlike ReadString, this sets the result even after an error: CTextFile::ReadReal puts 0 in x
    // before it fails.
    if (!f->ReadReal(x)) Error("Error reading real.");
    result.SetReal(x);
}
void ReadLn(CTextFile *f) {
    if (f && !f->ReadLn()) Error("Error reading line.");
}
void Eof(CTextFile *f, RValue &result) {
    // For a file whose open failed this gives 1, so a game's read loop ends.
    if (f) result.SetReal(f->Eof() ? 1 : 0);
}
// A write to a file whose open failed fails silently, as the table of messages has none for it; a
// write to an open file that does not reach it (a full disk, a size limit) is reported.
template <typename Op> void WriteText(CTextFile *f, Op op) {
    if (!f || !f->Writable()) return;
    // errno is passed on straight after the write, before another call can change it.
    if (!op(*f)) ReportWriteFailure(MsgWriteFailed, f->path(), errno);
}
void WriteString(CTextFile *f, const RValue &text) {
    // The argument is turned into text inside the lambda, so this happens only when the file is
    // writable.
    WriteText(f, [&](CTextFile &t) { return t.WriteString(Text(text)); });
}
void WriteReal(CTextFile *f, const RValue &x) {
    WriteText(f, [&](CTextFile &t) { return t.WriteReal(ArgReal(x)); });
}
void WriteLn(CTextFile *f) {
    WriteText(f, [](CTextFile &t) { return t.WriteLn(); });
}

void file_text_read_string(QX_ARGS) {
    ReadString(Reading(args[0]), result);
}
void file_text_read_real(QX_ARGS) {
    ReadReal(Reading(args[0]), result);
}
void file_text_readln(QX_ARGS) {
    ReadLn(Reading(args[0]));
}
void file_text_eof(QX_ARGS) {
    Eof(Reading(args[0]), result);
}
void file_text_write_string(QX_ARGS) {
    WriteString(Writing(args[0]), args[1]);
}
void file_text_write_real(QX_ARGS) {
    WriteReal(Writing(args[0]), args[1]);
}
void file_text_writeln(QX_ARGS) {
    WriteLn(Writing(args[0]));
}

// The single text file.

CTextFile *SingleFor(TextMode mode, const char *message) {
    CTextFile &f = Files().single;
    if (f.mode() != mode) {
        Error(message);
        return nullptr;
    }
    return &f;
}
CTextFile *SingleReading() {
    return SingleFor(TextMode::Reading, "File not opened for reading.");
}
CTextFile *SingleWriting() {
    return SingleFor(TextMode::Writing, "File not opened for writing.");
}

// Run by each open of the single file as well as by file_close. If the open before failed, the
// file still has a mode, and closing it reports an error even though nothing was open.
void CloseSingle() {
    CTextFile &f = Files().single;
    if (f.mode() != TextMode::Closed && !f.Close()) Error("Error closing file.");
}

void file_open_read(QX_ARGS) {
    CloseSingle();
    const std::string path = GamePathToHost(Text(args[0]));
    // The earlier file is closed by now, so with a missing file the single file stays closed and
    // the next read reports that it is not opened.
    if (!FileExists(path)) return;
    if (!Files().single.OpenRead(path)) Error("Error opening file for reading.");
}
void file_open_write(QX_ARGS) {
    const std::string name = Text(args[0]);
    // Closing comes before the secure mode check, so a refused name still ends the use of the
    // earlier file.
    CloseSingle();
    if (Refused(name, "In secure mode you cannot write file " + name)) return;
    if (!Files().single.OpenWrite(GamePathToHost(name))) Error("Error opening file for writing.");
}
void file_open_append(QX_ARGS) {
    const std::string name = Text(args[0]);
    CloseSingle();
    if (Refused(name, "In secure mode you cannot append to file " + name)) return;
    if (!Files().single.OpenAppend(GamePathToHost(name))) Error("Error opening file for appending.");
}
void file_close(QX_ARGS) {
    CloseSingle();
}
void file_read_string(QX_ARGS) {
    ReadString(SingleReading(), result);
}
void file_read_real(QX_ARGS) {
    ReadReal(SingleReading(), result);
}
void file_readln(QX_ARGS) {
    ReadLn(SingleReading());
}
void file_eof(QX_ARGS) {
    Eof(SingleReading(), result);
}
void file_write_string(QX_ARGS) {
    WriteString(SingleWriting(), args[0]);
}
void file_write_real(QX_ARGS) {
    WriteReal(SingleWriting(), args[0]);
}
void file_writeln(QX_ARGS) {
    WriteLn(SingleWriting());
}

// Files and folders.

void file_exists(QX_ARGS) {
    result.SetReal(FileExists(GamePathToHost(Text(args[0]))) ? 1 : 0);
}

void file_delete(QX_ARGS) {
    const std::string name = Text(args[0]);
    if (Refused(name, "In Secure mode you cannot delete file " + name)) return;
    const std::string path = GamePathToHost(name);
    // Deleting a file that does not exist does nothing and reports nothing.
    if (FileExists(path)) RemoveFile(path);
}

// Both names must be plain for secure mode to let the call through. One check for the pair gives
// one message, even when both names hold a folder.
bool RefusedPair(const std::string &a, const std::string &b, const std::string &message) {
    if (!SecureMode() || (PlainFileName(a) && PlainFileName(b))) return false;
    Error(message);
    return true;
}

void file_rename(QX_ARGS) {
    const std::string from = Text(args[0]), to = Text(args[1]);
    if (RefusedPair(from, to, "In Secure mode you cannot rename file " + from + " into " + to)) return;
    const std::string source = GamePathToHost(from), target = GamePathToHost(to);
    // As on the system games were written for, a rename does not replace an existing file.
    if (!PathExists(source) || PathExists(target)) return;
    RenameFile(source, target);
}

void file_copy(QX_ARGS) {
    const std::string from = Text(args[0]), to = Text(args[1]);
    if (RefusedPair(from, to, "In Secure mode you cannot copy file " + from + " to " + to)) return;
    const std::string source = GamePathToHost(from), target = GamePathToHost(to);
    if (!FileExists(source)) return;
    std::error_code ec;
    // The same file may be reached by two names, through a link for example. Copying it onto
    // itself is skipped before overwriting comes into play.
    if (fs::equivalent(source, target, ec)) return;
    // In contrast to file_rename, an existing target is replaced. copy_file sets ec anew, so an
    // error left there by the comparison above is not reported by mistake.
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && ec)
        ReportWriteFailure(MsgWriteFailed, target, ec.message());
}

void directory_exists(QX_ARGS) {
    result.SetReal(DirectoryExists(GamePathToHost(Text(args[0]))) ? 1 : 0);
}

void directory_create(QX_ARGS) {
    const std::string name = Text(args[0]);
    // In secure mode this leaves only folders with a plain name, as for the files above.
    if (Refused(name, "In Secure mode you cannot create directory " + name)) return;
    MakeDirectories(GamePathToHost(name));
}

// The directory search.

void file_find_first(QX_ARGS) {
    FileTables &t = Files();
    // The whole list is gathered at once and replaces that of an earlier search, so there is one
    // search at a time and files created later do not turn up in it.
    t.found = FindFiles(Text(args[0]), ArgInt32(args[1]));
    t.searching = true;
    t.next_found = 0;
    result.SetString("");
    // next_found is the index of the name to give next. With two names found, this gives found[0],
    // file_find_next gives found[1], and the call after that gives "".
    if (t.next_found < t.found.size()) result.SetString(t.found[t.next_found++]);
}

void file_find_next(QX_ARGS) {
    FileTables &t = Files();
    result.SetString("");
    // After file_find_close, or before a first search, the result is the empty string, the same as
    // when the names have run out.
    if (t.searching && t.next_found < t.found.size()) result.SetString(t.found[t.next_found++]);
}

void file_find_close(QX_ARGS) {
    FileTables &t = Files();
    t.searching = false;
    t.found.clear();
    t.next_found = 0;
}

void file_attributes(QX_ARGS) {
    const int32_t a = HostFileAttributes(GamePathToHost(Text(args[0])));
    // Gives -1 when the attributes can't be had, otherwise whether any bit of the mask is set:
    // attributes 33 with mask 3 give 1, with mask 2 they give 0.
    result.SetReal(a < 0 ? -1 : (a & ArgInt32(args[1])) ? 1 : 0);
}

// File-name parts.

void filename_name(QX_ARGS) {
    // This and the functions below it pass the game's text on as it is, without turning it into a
    // host path first.
    result.SetString(FileNameName(Text(args[0])));
}
void filename_path(QX_ARGS) {
    result.SetString(FileNamePath(Text(args[0])));
}
void filename_dir(QX_ARGS) {
    result.SetString(FileNameDir(Text(args[0])));
}
void filename_drive(QX_ARGS) {
    result.SetString(FileNameDrive(Text(args[0])));
}
void filename_ext(QX_ARGS) {
    result.SetString(FileNameExt(Text(args[0])));
}
void filename_change_ext(QX_ARGS) {
    result.SetString(FileNameChangeExt(Text(args[0]), Text(args[1])));
}

// The functions of the single file take one argument fewer than those of the slots, as they have
// no slot number: file_write_string has 1 and file_text_write_string has 2. Each count must cover
// the args its handler reads.
const FunctionRegistrar registrar([] {
    AddFunction("file_bin_open", file_bin_open, 2);
    AddFunction("file_bin_rewrite", file_bin_rewrite, 1);
    AddFunction("file_bin_close", file_bin_close, 1);
    AddFunction("file_bin_size", file_bin_size, 1);
    AddFunction("file_bin_position", file_bin_position, 1);
    AddFunction("file_bin_seek", file_bin_seek, 2);
    AddFunction("file_bin_read_byte", file_bin_read_byte, 1);
    AddFunction("file_bin_write_byte", file_bin_write_byte, 2);
    AddFunction("file_text_open_read", file_text_open_read, 1);
    AddFunction("file_text_open_write", file_text_open_write, 1);
    AddFunction("file_text_open_append", file_text_open_append, 1);
    AddFunction("file_text_close", file_text_close, 1);
    AddFunction("file_text_read_string", file_text_read_string, 1);
    AddFunction("file_text_read_real", file_text_read_real, 1);
    AddFunction("file_text_readln", file_text_readln, 1);
    AddFunction("file_text_eof", file_text_eof, 1);
    AddFunction("file_text_write_string", file_text_write_string, 2);
    AddFunction("file_text_write_real", file_text_write_real, 2);
    AddFunction("file_text_writeln", file_text_writeln, 1);
    AddFunction("file_open_read", file_open_read, 1);
    AddFunction("file_open_write", file_open_write, 1);
    AddFunction("file_open_append", file_open_append, 1);
    AddFunction("file_close", file_close, 0);
    AddFunction("file_read_string", file_read_string, 0);
    AddFunction("file_read_real", file_read_real, 0);
    AddFunction("file_readln", file_readln, 0);
    AddFunction("file_eof", file_eof, 0);
    AddFunction("file_write_string", file_write_string, 1);
    AddFunction("file_write_real", file_write_real, 1);
    AddFunction("file_writeln", file_writeln, 0);
    AddFunction("file_exists", file_exists, 1);
    AddFunction("file_delete", file_delete, 1);
    AddFunction("file_rename", file_rename, 2);
    AddFunction("file_copy", file_copy, 2);
    AddFunction("directory_exists", directory_exists, 1);
    AddFunction("directory_create", directory_create, 1);
    AddFunction("file_find_first", file_find_first, 2);
    AddFunction("file_find_next", file_find_next, 0);
    AddFunction("file_find_close", file_find_close, 0);
    AddFunction("file_attributes", file_attributes, 2);
    AddFunction("filename_name", filename_name, 1);
    AddFunction("filename_path", filename_path, 1);
    AddFunction("filename_dir", filename_dir, 1);
    AddFunction("filename_drive", filename_drive, 1);
    AddFunction("filename_ext", filename_ext, 1);
    AddFunction("filename_change_ext", filename_change_ext, 2);
});

} // namespace

} // namespace qx
