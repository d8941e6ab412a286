// The few operating-system calls the tools make, behind one small interface.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Gives the regular file open as fd, which was opened by the name `from`,
// the name `to` in one step, replacing what bore that name, and removes the
// name `from` while it still leads to that file. What takes the name `to`
// is the very file open as fd, whatever is done to the names meanwhile.
// False, with nothing renamed, when `from`, not followed through a link, is
// not that file, or the move cannot be done.
bool move_open_file(int fd, const char* from, const char* to);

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
