// The events of a run's report and the printers that write them: the JSON Lines printer of
// --json here, torvisk's blocks and glenva's table in their programs. The front end reads the
// files and tells the run's printer what it met; the printer alone decides what is written.
#ifndef FONTSCAN_REPORT_PRINTER_H
#define FONTSCAN_REPORT_PRINTER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "fontscan/file_search.h"
#include "fontscan/header_reader.h"
#include "fontscan/json_lines.h"
#include "fontscan/output_channel.h"

namespace fontscan {

// A run-time error as it is reported: "Runtime error NNN at PLACE." in text, and in JSON its
// code, its operation (place up to its subject) and the path of the subject as asked for.
struct RunError {
  int code;
  std::string_view place;
  std::size_t subjectAt;  // place.size() when there is no subject
  std::string_view path;
};

// Writes "Runtime error NNN at PLACE." and a line end, its subject as outside text, without
// needing memory.
void writeRuntimeErrorLine(OutputChannel& channel, const RunError& error);

// The text report of a run-time error: writeRuntimeErrorLine on a line of its own, whatever
// line the error cut short.
void writeRuntimeErrorText(OutputChannel& out, const RunError& error);

// The JSON record of a run-time error (writeJsonRuntimeError), in JSON Lines and on a line of
// its own, without needing memory.
void writeRuntimeErrorRecord(OutputChannel& out, const RunError& error);

// A file of the report as a printer is told of it: the queue that holds it, so that its
// shown path (shownPath), its path as asked for and opened (recordPath) and its sort name
// (PathSyntax::sortName of its name) can be had, and what its companions give, read when asked.
struct ReportedFile {
  FileSystem& fs;
  const FoundFileQueue& queue;
  const FoundFile& file;
  const std::function<CompanionReport()>& companions;
};

// What a printer is told of a run, in this order: the folders passed over while the files are
// gathered, then the beginning of the report, then for each file in report order that it is
// about to be read and then that it was read or passed over, then the end; a run-time error
// may end the report at any point instead. A program without an order of its own reports
// while it walks: its printer is told no beginning, and each folder passed over at its place
// among the files (fontscan/front_end.h, reportRun).
class ReportPrinter {
 public:
  explicit ReportPrinter(OutputChannel& out) : out_(out) {}
  virtual ~ReportPrinter() = default;
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  // How the printer reads a file's bytes into its record.
  virtual const Reading& reading() const = 0;

  // A folder passed over (its code, the folder as it was asked for).
  virtual void folderPassedOver(int code, std::string_view path);

  // The report begins: the files of queue, order listing them in report order.
  virtual void begin(const FoundFileQueue& queue, const std::vector<std::uint32_t>& order);

  // The file is about to be read; a run-time error of its read is told next.
  virtual void aboutToRead(const ReportedFile& file);

  // The file was read: its record, by reading(), and what its read learned of it.
  virtual void read(const ReportedFile& file, const FontRecord& record,
                    const FileFacts& facts) = 0;

  // The file could not be read and is passed over, in the place of its report.
  virtual void passedOver(const ReportedFile& file, const ReadResult& failure) = 0;

  // A run-time error ends the run; by default its text report.
  virtual void runtimeError(const RunError& error);

  // The code of the first file passed over in the report's order (0: none), once every file
  // was told, given that of the first one in the order they were read: the same for a printer
  // that writes each file as it is told of it.
  virtual int firstPassedOver(int inReadOrder) { return inReadOrder; }

  // The report ends: the records written and the run's status.
  virtual void end(const RecordCounts& counts, int status);

 protected:
  OutputChannel& out_;
};

// The printer of --json: one record per file and per folder passed over, the run-time error's
// record, and the summary record at the end.
std::unique_ptr<ReportPrinter> jsonLinesPrinter(OutputChannel& out);

}  // namespace fontscan

#endif  // FONTSCAN_REPORT_PRINTER_H
