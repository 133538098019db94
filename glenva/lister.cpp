#include "glenva/lister.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fontscan/header_reader.h"
#include "glenva/ordered_list.h"
#include "glenva/summary_line.h"
#include "glenva/table_lines.h"

namespace glenva {

const fontscan::ProgramTexts kGlenvaTexts = {
    "Glenva vers 1.0:",
    "Glenva displays a one line descriptive summary for each Type 1 font",
    "outline specified.  For more detail, please consult the documentation.",
    "Usage: GLENVA mask <mask ...>",
    "glenva",
    "1.0",
};

namespace {

class GlenvaPrinter final : public fontscan::ReportPrinter {
 public:
  GlenvaPrinter(fontscan::OutputChannel& out, const fontscan::PathSyntax& paths)
      : ReportPrinter(out), paths_(paths) {}

  const fontscan::Reading& reading() const override { return kGlenvaReading; }

  // The table is aligned to the longest name, up to the widest column, so nothing is written
  // before the list is whole.
  void begin(const fontscan::FoundFileQueue& queue,
             const std::vector<std::uint32_t>& order) override {
    for (const std::uint32_t record : order) {
      paths_.sortName(queue.records[record].nameView(), listed_);
      nameWidth_ = std::max(nameWidth_, std::min(out_.nameColumns(listed_), kWidestNameWidth));
    }
    printHeadings(out_, nameWidth_);
  }

  void read(const fontscan::ReportedFile& file, const fontscan::FontRecord& record,
            const fontscan::FileFacts&) override {
    paths_.sortName(file.file.nameView(), listed_);
    printRecordSummary(out_, record, listed_, nameWidth_);
  }

  void passedOver(const fontscan::ReportedFile& file,
                  const fontscan::ReadResult& failure) override {
    paths_.sortName(file.file.nameView(), listed_);
    printUnreadable(out_, listed_, nameWidth_, failure.error);
  }

 private:
  const fontscan::PathSyntax& paths_;
  std::size_t nameWidth_ = kNameWidth;
  std::string listed_;  // one buffer for every sort name
};

// glenva's table of a survey (-r), read while the walk goes on: each file's line kept as it is
// read, holding what the line shows and not the bytes read, then sorted and written at the end.
class SurveyTablePrinter final : public fontscan::ReportPrinter {
 public:
  SurveyTablePrinter(fontscan::OutputChannel& out, const fontscan::PathSyntax& paths)
      : ReportPrinter(out), paths_(paths), lines_(paths) {}

  const fontscan::Reading& reading() const override { return kGlenvaReading; }

  void read(const fontscan::ReportedFile& file, const fontscan::FontRecord& record,
            const fontscan::FileFacts&) override {
    SummaryFields fields;
    const LineKind kind = summaryOf(record, fields);
    keep(file, kind,
         {fields.fullName.view(), fields.version.view(), fields.weight.view(),
          fields.italic.view(), fields.fixed.view()},
         0);
  }

  void passedOver(const fontscan::ReportedFile& file,
                  const fontscan::ReadResult& failure) override {
    keep(file, LineKind::Fields, {}, failure.error);
  }

  int firstPassedOver(int) override {
    lines_.sort();
    for (std::size_t at = 0; at < lines_.size(); ++at) {
      const int code = lines_.line(at).code;
      if (code != 0) return code;
    }
    return 0;
  }

  // The table is aligned to the longest name, up to the widest column.
  void end(const fontscan::RecordCounts&, int) override {
    lines_.sort();
    std::size_t nameWidth = kNameWidth;
    for (std::size_t at = 0; at < lines_.size(); ++at) {
      paths_.sortName(lines_.line(at).name, listed_);
      nameWidth = std::max(nameWidth, std::min(out_.nameColumns(listed_), kWidestNameWidth));
    }
    printHeadings(out_, nameWidth);
    for (std::size_t at = 0; at < lines_.size(); ++at) {
      const TableLine line = lines_.line(at);
      paths_.sortName(line.name, listed_);
      if (line.code != 0) {
        printUnreadable(out_, listed_, nameWidth, line.code);
      } else {
        printSummaryLine(out_, line.kind, line.texts, listed_, nameWidth);
      }
    }
  }

 private:
  void keep(const fontscan::ReportedFile& file, LineKind kind, const LineTexts& texts,
            int code) {
    try {
      lines_.keep(file.file.nameView(), kind, texts, code);
    } catch (const std::bad_alloc&) {
      throw fontscan::HeapOverflow("new list entry");
    }
  }

  const fontscan::PathSyntax& paths_;
  TableLines lines_;
  std::string listed_;  // one buffer for every sort name
};

}  // namespace

const fontscan::ProgramReport kGlenvaReport = {
    [](fontscan::OutputChannel& out,
       const fontscan::PathSyntax& paths) -> std::unique_ptr<fontscan::ReportPrinter> {
      return std::make_unique<GlenvaPrinter>(out, paths);
    },
    // Each file opened under the name as found: the file system may tell letter case apart.
    [](fontscan::Run& run, const fontscan::FoundFileQueue& queue) {
      return orderFiles(queue, run.fs.pathSyntax()).order;
    },
    [](fontscan::OutputChannel& out,
       const fontscan::PathSyntax& paths) -> std::unique_ptr<fontscan::ReportPrinter> {
      return std::make_unique<SurveyTablePrinter>(out, paths);
    },
};

}  // namespace glenva
