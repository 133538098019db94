/*
 * Writes a run's events to an output channel: run-time errors as a text line or a JSON record,
 * and, through the printer made at the end, the whole report as JSON Lines. The base printer's
 * handlers write nothing except for a run-time error, which goes out as text. The JSON printer
 * replaces that with a record and passes its other events to the writeJson functions, keeping only
 * a reusable record buffer between files.
 */
#include "fontscan/report_printer.h"

#include <algorithm>

#include "fontscan/error_model.h"

namespace fontscan {

void writeRuntimeErrorLine(OutputChannel& channel, const RunError& error) {
  channel.write("Runtime error ");
  channel.write(ReportedCode(error.code).view());
  channel.write(" at ");
  channel.write(error.place.substr(0, error.subjectAt));
  // The min keeps substr's start within place, since a start past the end throws; with no subject
  // the name is empty.
  channel.writeName(error.place.substr(std::min(error.subjectAt, error.place.size())));
  channel.writeLine(".");
}

void writeRuntimeErrorText(OutputChannel& out, const RunError& error) {
  if (!out.atLineStart()) out.writeLine();
  writeRuntimeErrorLine(out, error);
}

void writeRuntimeErrorRecord(OutputChannel& out, const RunError& error) {
  // A JSON record is JSON Lines even when memory ran out before the options set that form.
  out.setForm(OutputForm::Verbatim);
  if (!out.atLineStart()) out.write("\n");
  // The character just before the subject is left out as well: for "reading a.pfb" with subjectAt
  // 8, the operation is "reading". Without a subject, the whole place is the operation.
  const std::string_view operation = error.place.substr(
      0, error.subjectAt < error.place.size() ? error.subjectAt - 1 : error.place.size());
  writeJsonRuntimeError(out, error.code, operation, error.path);
}

void ReportPrinter::folderPassedOver(int, std::string_view) {}

void ReportPrinter::begin(const FoundFileQueue&, const std::vector<std::uint32_t>&) {}

void ReportPrinter::aboutToRead(const ReportedFile&) {}

void ReportPrinter::runtimeError(const RunError& error) { writeRuntimeErrorText(out_, error); }

void ReportPrinter::end(const RecordCounts&, int) {}

namespace {

class JsonLinesPrinter final : public ReportPrinter {
 public:
  using ReportPrinter::ReportPrinter;

  const Reading& reading() const override { return kJsonReading; }

  void folderPassedOver(int code, std::string_view path) override {
    writeJsonSearchError(out_, code, path);
  }

  void read(const ReportedFile& file, const FontRecord& record,
            const FileFacts& facts) override {
    writeJsonFileRecord(out_, recordPath(file.queue, file.file), facts, record,
                        file.companions(), room_);
  }

  void passedOver(const ReportedFile& file, const ReadResult& failure) override {
    writeJsonUnreadFileRecord(out_, recordPath(file.queue, file.file), failure.error,
                              failure.operation, file.companions());
  }

  void runtimeError(const RunError& error) override { writeRuntimeErrorRecord(out_, error); }

  void end(const RecordCounts& counts, int status) override {
    writeJsonSummary(out_, counts, status);
  }

 private:
  JsonText room_;  // each file's record is made here, in the room the records before it made
};

}  // namespace

std::unique_ptr<ReportPrinter> jsonLinesPrinter(OutputChannel& out) {
  // The printer keeps a reference to out, so the channel must outlive it.
  return std::make_unique<JsonLinesPrinter>(out);
}

}  // namespace fontscan
