// The command-line front end shared by torvisk and glenva: the start-up sequence with its
// console and standard output channels, the title banner, the options, what the search of the
// masks meets (fontscan/file_search.h) and the loop that reads and reports the found files.
#ifndef FONTSCAN_FRONT_END_H
#define FONTSCAN_FRONT_END_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/file_search.h"
#include "fontscan/header_reader.h"
#include "fontscan/json_lines.h"
#include "fontscan/output_channel.h"
#include "fontscan/platform.h"
#include "fontscan/report_printer.h"

namespace fontscan {

// The texts a program shows at start-up, on its usage screen and for --version.
struct ProgramTexts {
  std::string_view title;
  std::string_view description1;
  std::string_view description2;
  std::string_view usage;
  std::string_view name;     // as the program is called: "torvisk"
  std::string_view version;  // the program's own: "1.0"
};

// What a command line asks for.
enum class Request { Report, Help, Version, UnknownOption, InvalidValue, MisusedOption };

// How many reads and listings may be in flight at once, -j N or --jobs N.
constexpr std::size_t kDefaultJobs = 16;
constexpr std::size_t kMostJobs = 256;

// The deepest --max-depth N.
constexpr std::size_t kMostDepth = 4096;

struct CommandLine {
  Request request = Request::Report;
  std::vector<std::string> masks;
  bool recursive = false;  // -r, --recursive: each mask's directory and every one below it
  bool json = false;       // --json: JSON Lines on standard output
  bool utf8 = false;       // --utf8: standard output as UTF-8 text with LF line ends
  std::optional<std::string> filesFrom;  // --files-from: the list of paths ("-" standard input)
  bool nullSeparated = false;  // --null, -0: the list's paths end in a zero byte, not a line end
  bool companions = false;  // --companions: with --json, read the PFMs and AFMs beside a file
  std::size_t jobs = kDefaultJobs;  // -j, --jobs: reads and listings in flight at most
  WalkRules walk;        // --exclude, and with -r --max-depth, --one-file-system, -L (--follow)
  bool fontsOnly = false;  // --fonts-only: no report of a file that is not a font
  bool noBanner = false;   // --no-banner: no title banner and no progress line
  std::string unknownOption;  // for Request::UnknownOption, the first such argument
  std::string invalidOption;  // for Request::InvalidValue, the option ("--jobs", "--max-depth")
  std::string invalidValue;   // and the value given (empty: none)
  std::string misuse;         // for Request::MisusedOption, what is wrong, as the line says it
};

// The request of the arguments. Before any "--", an argument that begins with '-' and is not
// "-" alone is an option: --help (-h), --version (-V), --utf8, -r (--recursive), --json,
// --files-from FILE (--files-from=FILE), --null (-0), --companions, -j N, -jN, --jobs N, --jobs=N (N
// decimal digits worth 1 to kMostJobs), --exclude NAME (--exclude=NAME, each one kept),
// --max-depth N (--max-depth=N, N decimal digits worth 1 to kMostDepth), --one-file-system,
// -L (--follow), --fonts-only or --no-banner, each only as written in full, or the platform's
// own helpOption (when not empty). The argument after --files-from, -j, --jobs, --exclude or
// --max-depth is its value, whatever it holds. Any other is an unknown option, and a --jobs or
// --max-depth value that is no such number (or none) is an invalid value; the first of these
// wins over everything. Next comes a misused option, the first one met: "--files-from given
// twice", "--files-from needs a file name" or "--exclude needs a name" when no argument
// follows it, "--exclude needs a name" for an empty one, "--exclude takes a name, not a path"
// for one that holds a separator of paths; then "--null needs --files-from", then, without
// -r, "OPTION needs -r" for the first of --max-depth, --one-file-system and --follow given
// (-L is named --follow), then "--companions needs --json". A misused option wins over --help; --help wins over --version.
// Every other argument, and every one after the first "--", is a mask; that "--" itself is
// none.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view helpOption, const PathSyntax& paths);

// The version of the fontscan library, such as "1.1.0".
std::string_view libraryVersion();

// The notice the banner shows after the title; the banner is laid out for 43 characters.
inline constexpr std::string_view kNotice = "Type 1 font header survey, fontscan edition";
static_assert(kNotice.size() == 43, "the banner is laid out for a 43-character notice");

// Sets the width that the next printBanner uses.
void setBannerWidth(int width);

// Writes the three banner lines for title to the console.
void printBanner(OutputChannel& console, std::string_view title);

// Shows the one status line of the console, when standard output is a regular file and the
// console a terminal: while the walk goes on "N folders listed, N files found" (a run that
// gathers its files before it reads them) or "N folders listed, N files reported" (one that
// reports while it walks), then "N of M files" while the files left are read; no sooner than
// half a second into the run and no more than ten times a second. The start-up sequence
// erases it before the program ends (OutputChannel::clearStatus).
class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  Progress(OutputChannel& console, bool shown, Clock::time_point start);

  // Folders listed and files found so far.
  void gathered(std::size_t folders, std::size_t files);

  // Folders listed and files reported so far, the walk going on.
  void reported(std::size_t folders, std::size_t files);

  // Files done out of total.
  void done(std::size_t count, std::size_t total);

  // The clock the progress reads; a test's own may stand in.
  std::function<Clock::time_point()> now = Clock::now;

 private:
  bool due();  // true when the line is shown now
  void show(const std::string& text);

  OutputChannel& console_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point lastShown_{};
  bool everShown_ = false;
};

// One run of a program's report: what it reads and writes, and what its command line asks for.
struct Run {
  FileSystem& fs;
  OutputChannel& out;
  OutputChannel& console;
  const CommandLine& line;
  Progress& progress;
  ReportPrinter* printer = nullptr;  // the run's printer (none: the walk's passings-over untold)
  int status = 0;  // the code of the first directory or file passed over (-r, --files-from)
  RecordCounts counts{};  // the records of the report so far, for its end
};

// Queues the files of every mask of the run and decides what the search met means: without
// -r, a mask's own directory that cannot be listed throws RuntimeError at "search DIR"; with
// -r, any directory that cannot be listed, and a mask's own directory that does not exist
// (code 3), is passed over with "cannot search DIR (error NNN)" on the console, its code
// recorded in the run's status unless one came first, counted and told to the run's printer,
// but for too many open files (4), which throws RuntimeError at "search DIR" with -r too; a
// directory below a mask's that went away during the walk is passed over silently. A terminal
// console also shows "no file matches MASK" for a mask that matched nothing. Then, with
// --files-from, queues the paths of the whole list behind them (queuePathList); a list that
// cannot be read throws RuntimeError at "read LIST".
void queueRunMasks(Run& run, FoundFileQueue& queue);

// Reads the files of the queue in the order given (indexes into queue.records), reading ahead
// on slow storage, and tells the run's printer of each one: that it is about to be read (with
// --fonts-only once it is read and kept), then its record by the printer's reading, or that it
// was passed over; one data area serves every file. A file that cannot be read stops the run
// with its run-time error, the file named as shown; with -r, or for a file a list
// (--files-from) names, it is passed over instead, its code the run's status unless a file or
// directory passed over before set it. Too many open files (4) still stops the run: the whole
// run has met it, not that file. A file left out by --fonts-only is counted all the same. A run
// stopped by an error leaves the reads ahead in flight to end on their own (ReadAhead::abandon).
void reportFiles(Run& run, const FoundFileQueue& queue, const std::vector<std::uint32_t>& order);

// How a program reports: its text printer, and the order of its report, indexes into the
// queue's records, chosen once the run's files are queued (none: the order they were found
// in). The order applies with --json too. A program with an order may have a survey's (-r)
// text report read while the walk goes on, by a printer of its own that keeps what its lines
// need and writes them in its order at the end (surveyTextPrinter).
struct ProgramReport {
  using MakePrinter =
      std::function<std::unique_ptr<ReportPrinter>(OutputChannel& out, const PathSyntax& paths)>;
  MakePrinter textPrinter;
  std::function<std::vector<std::uint32_t>(Run& run, const FoundFileQueue& queue)> order;
  MakePrinter surveyTextPrinter = {};
};

// The printer of a run: with --json the JSON Lines printer, else the program's text printer
// (with -r its survey text printer, when it has one).
std::unique_ptr<ReportPrinter> runPrinter(const CommandLine& line, OutputChannel& out,
                                          const PathSyntax& paths, const ProgramReport& program);

// The report of a run up to its end, told to run.printer. For a program with an order of its
// own: queues the files of the run's masks (queueRunMasks), orders them, begins the report and
// reports each file (reportFiles). Otherwise the files are read and reported while the walk
// goes on, on a thread of its own, in the order they were found, each as soon as it and every
// one before it are read: with -r a folder's files once its listing has ended whole, without
// -r once every mask is searched, then the files of the list (--files-from) after them. What
// the walk meets is decided as queueRunMasks decides it, its notes written to the console when
// met, but a folder passed over is told to the printer at its place in the walk, after the
// files met before it, and "no file matches MASK" follows that mask's report. The files held
// between the walk and the report are bounded (kFoundBytesHeld): the walk waits when it is
// full. A run-time error, the walk's too, comes after the files reported before it. The
// status is the code of the first folder passed over in the walk's order, else of the first
// file passed over in the report's. Once the report has waited ReadAhead::kLongWait for the
// walk listing ahead on threads or for a read ahead, the whole lines it holds are written out.
void reportRun(Run& run, const ProgramReport& program);

// The channels a program writes to.
struct Channels {
  OutputChannel& console;
  OutputChannel& out;
  OutputChannel& error;
};

// The start-up sequence: banner on the console (none with --no-banner, which also shows no
// progress line); for an unknown option the usage screen on the console and "unknown option
// ARG (...)" on standard error, status 1, and likewise "invalid value for OPTION: N (a number
// from 1 to MOST)" for an invalid --jobs or --max-depth value; for --help the help text
// and for --version the version line on standard output, status 0; the usage screen on the
// console and status 1 without masks or a list; for a misused option the usage screen and
// its line on standard error, status 1; otherwise the report on standard output (reportRun,
// then the end told to the run's printer), and status 0 (or the code of the first directory or
// file it passed over), or a run-time error's code after its report (by the run's printer once
// there is one, else in the form of the options: with --json its record),
// written again on the console when that is a terminal and standard output is not. With
// --utf8 or --json, a console and standard error that are no terminal are written in UTF-8
// with LF line ends.
int runProgram(const ProgramTexts& texts, const std::vector<std::string>& arguments,
               FileSystem& fs, const Channels& channels, const ProgramReport& program);

// runProgram on the real console, standard output and error and file system, for main().
int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramReport& program);

}  // namespace fontscan

#endif  // FONTSCAN_FRONT_END_H
