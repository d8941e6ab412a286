// Races bytematch -mv against a loop that exchanges two names, as a user's
// editor (or an attacker) might while the move runs, and checks every try:
// the third file keeps its content and a name, FILE2's name holds the file
// compared or FILE2's old file, a move is reported as one, and no other
// name is left in either folder.
//
//   bytematch_move_race BYTEMATCH first|second|fallback|fallback-second TRIALS [FILE]
//
// first:           FILE1's name is exchanged with a third file beside it.
// second:          FILE2's name is exchanged with a third file beside it.
// fallback:        as first, with FILE1 a file the caller may read but not
//                  link (another owner's, 0644), so that the move is made by
//                  name; the file FILE is moved into place for each try and
//                  back afterwards.
// fallback-second: as second, with FILE1 that file FILE.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ino_t node(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// How long one run of bytematch may take; a run takes milliseconds.
constexpr unsigned kRunSeconds = 20;

// Runs bytematch -mv a/f1 b/f2 in the folder; its exit status (128 + the
// signal that ended it), or -1.
int run_move(const std::string& program, const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // A run that hangs is ended by the alarm, which outlives the exec, and
    // counts as a failed try: the tries never hold up the build.
    ::alarm(kRunSeconds);
    ::execl(program.c_str(), program.c_str(), "-mv", "a/f1", "b/f2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int w = 0;
  if (::waitpid(pid, &w, 0) != pid) return -1;
  return WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

struct Tally {
  int moved = 0;
  int failed = 0;
};

// One try; prints and counts what went wrong.
void trial(const std::string& program, const std::string& mode, const std::string& foreign, const std::string& at,
           int number, Tally& tally) {
  const bool on_second = mode == "second" || mode == "fallback-second";
  const bool by_name = mode.starts_with("fallback");
  fs::create_directories(at + "/a");
  fs::create_directories(at + "/b");
  if (by_name) {
    fs::rename(foreign, at + "/a/f1");
  } else {
    put(at + "/a/f1", "same\n");
  }
  put(at + "/b/f2", "same\n");
  const std::string one = on_second ? at + "/b/f2" : at + "/a/f1";
  const std::string other = on_second ? at + "/b/y" : at + "/a/x";
  put(other, "evil\n");
  const ino_t compared = node(at + "/a/f1");
  const ino_t old2 = node(at + "/b/f2");
  const ino_t third = node(other);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
  });
  // The loop runs a little before bytematch starts, and on after it ended.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  const int status = run_move(program, at);
  stop = true;
  swapper.join();

  const auto fail = [&](const std::string& what) {
    std::cout << mode << " try " << number << ": " << what << " (status " << status << ")\n";
    ++tally.failed;
  };
  // The third file: under one of the two names, with its content.
  const std::string third_at = node(one) == third ? one : node(other) == third ? other : "";
  if (third_at.empty()) {
    fail("the third file lost its name");
  } else if (slurp(third_at) != "evil\n") {
    fail("the third file changed");
  }
  // FILE2's name (the one of the pair that is not the third file, when it is exchanged).
  const std::string file2 = on_second && third_at == one ? other : at + "/b/f2";
  const ino_t now2 = node(file2);
  if (now2 != compared && now2 != old2) fail("FILE2's name holds a third file");
  if (slurp(file2) != "same\n") fail("FILE2 changed");
  const bool moved = now2 == compared;
  if (moved) ++tally.moved;
  if (moved && status != 0) fail("moved, yet reported as failed");
  if (!moved && status != 0 && status != 1) fail("ended abnormally");
  // No other name in either folder.
  const std::set<std::string> a = names_in(at + "/a");
  const std::set<std::string> b = names_in(at + "/b");
  for (const std::string& n : a) {
    if (n != "f1" && (on_second || n != "x")) fail("left in FILE1's folder: " + n);
  }
  for (const std::string& n : b) {
    if (n != "f2" && (!on_second || n != "y")) fail("left in FILE2's folder: " + n);
  }
  if (by_name) {
    for (const std::string& name : {at + "/a/f1", at + "/a/x", at + "/b/f2", at + "/b/y"}) {
      if (node(name) == compared) {
        fs::rename(name, foreign);
        break;
      }
    }
    if (!fs::exists(foreign)) {
      std::cout << mode << " try " << number << ": the foreign file is lost\n";
      std::exit(1);
    }
  }
  fs::remove_all(at);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (argc < 4 || (mode.starts_with("fallback") && argc < 5)) {
    std::cerr << "usage: bytematch_move_race BYTEMATCH first|second|fallback|fallback-second TRIALS [FILE]\n";
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  if (mode != "first" && mode != "second" && mode != "fallback" && mode != "fallback-second") {
    std::cerr << "unknown path " << mode << "\n";
    return 2;
  }
  const int trials = std::atoi(argv[3]);
  const std::string foreign = argc > 4 ? fs::absolute(argv[4]).string() : "";
  std::string work = (fs::temp_directory_path() / "bytematch-race-XXXXXX").string();
  if (::mkdtemp(work.data()) == nullptr) {
    std::cerr << "no folder for the tries\n";
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  Tally tally;
  for (int i = 0; i < trials; ++i) trial(program, mode, foreign, work + "/t" + std::to_string(i), i, tally);
  fs::remove_all(work);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << mode << ": " << trials << " tries, " << tally.moved << " moved, " << tally.failed << " failed checks, "
            << seconds << " s\n";
  // Tries that never moved would prove nothing.
  if (tally.moved == 0) std::cout << mode << ": no try moved anything\n";
  return tally.failed == 0 && tally.moved > 0 ? 0 : 1;
}
