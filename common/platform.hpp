// The few operating-system calls the tools make, behind one small interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bytetools::platform {

// Reads up to n bytes; returns the count, 0 at the end, -1 on an error.
long read_fd(int fd, void* buf, std::size_t n);
// Writes all n bytes; false on any error.
bool write_all(int fd, const void* buf, std::size_t n);
bool close_fd(int fd);

// Opens a file for reading; -1 when it cannot be opened or is a directory.
int open_read(const char* name);
// Creates or empties a file for writing; -1 on failure. When the name is
// an existing regular file that is the very file open as `keep` (through
// any link or spelling), the file is left untouched and -1 returned, so that
// an output can never empty the input it is made from. A `keep` below 0
// compares with nothing.
int open_write(const char* name, int keep);

// Moves the read position of a regular file (or a disk) n bytes on; false,
// with nothing moved, for what cannot seek (pipes, terminals, devices).
bool seek_forward(int fd, std::uint64_t n);

// Which file an open descriptor reads: its device and file number.
struct FileId {
  bool known = false;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};
FileId file_id(int fd);

// Whether a name exists at all, asking for no permission (a directory counts).
bool exists(const char* name);

// Whether two names lead to the same file (links and other spellings included).
bool same_file(const char* a, const char* b);

// What a move did. `moved`: the compared file bears the name `to`, and the
// name `from` no longer leads to it. Otherwise both names are as they were,
// unless an undo failed too: then `to_replaced` tells that `to` names the
// compared file all the same, `to_kept` where the file that bore `to` is
// kept (empty when there was none), and `from_kept` where the compared
// file's first name went. `other_kept`: a file someone else put at `from`
// meanwhile that could not be put back there, and where it is now.
struct MoveOutcome {
  bool moved = false;
  bool to_replaced = false;
  std::string to_kept;
  std::string from_kept;
  std::string other_kept;
};

// Gives the regular file open as fd, which was opened by the name `from`,
// the name `to`, and takes the name `from` from it, as one transaction:
// what takes the name `to` is the very file open as fd, whatever is done
// to the names meanwhile; it replaces only the file `replaced` (or the
// link that led to it), which bore the name `to` when it was read; no other file loses a name; and a move that cannot
// be completed is undone. A `replaced` not known stands for whatever bears `to`. Not moved, with nothing renamed, when
// `from`, not followed through a link, is not the file open as fd, when `to` no longer leads to `replaced`, or when the
// move cannot be done.
MoveOutcome move_open_file(int fd, const char* from, const char* to, const FileId& replaced = {});

// Test seams of the move: called at its steps, they may make a step fail
// as the system would (by returning an error number) or act at that point
// (such as raise a signal). None is set in the programs.
enum class MoveStep {
  linked,       // the compared file has its temporary name beside `to`
  remove_from,  // the name `from` is about to be taken aside and removed
  undo,         // a failed move is about to be undone
};
using MoveSeam = int (*)(MoveStep step);
void set_move_seam(MoveSeam seam);

// Where standard input stands before anything is read. A disk file reports
// its offset; a pipe, FIFO or socket has none and counts as 0; a terminal,
// or a standard input that is closed or unusable, reports nothing.
struct StdinPosition {
  bool known;
  std::int64_t offset;
};
StdinPosition stdin_position();

// A thread of the stream layer's own: its stack is set here, small, where
// the standard library's threads would each take the system's default.
// The new thread allocates nothing: a thread's first allocation would give
// it a heap of its own, which costs more memory than the tool's buffers.
class Thread {
 public:
  // Runs fn(arg) on a new thread with a stack of stack_size bytes; false
  // when no thread can be started. The object must outlive the thread.
  bool start(void (*fn)(void*), void* arg, std::size_t stack_size);
  // Waits for the thread to end.
  void join();

 private:
  std::uintptr_t handle_ = 0;
  void (*fn_)(void*) = nullptr;
  void* arg_ = nullptr;

  friend struct ThreadStart;
};

// Tells the processor that the thread spins waiting for another.
void relax();

// How many processors the process may run on (its affinity), at least 1.
unsigned processors();

// Asks for a pipe buffer of at least n bytes when fd is a pipe; a refusal,
// or a descriptor that is no pipe, leaves everything as it was.
void widen_pipe(int fd, std::size_t n);

// A lock and a condition that threads wait on under it.
class Gate {
 public:
  Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate();

  void lock();
  void unlock();
  // With the lock held: lets go of it until another thread calls wake(),
  // or for no reason at all, then holds it again.
  void wait();
  // Wakes every thread that waits.
  void wake();

 private:
  alignas(16) unsigned char state_[128];
};

}  // namespace bytetools::platform
