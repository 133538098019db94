#include "glenva/lister.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <new>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fontscan/header_reader.h"
#include "glenva/ordered_list.h"
#include "glenva/summary_line.h"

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

// One line of a survey's table, kept until the walk has ended: its file's sort key and what
// its line shows, its texts kept by the printer's store.
struct TableLine {
  SortedName sorted;
  const char* texts;  // the line's texts back to back (LineTexts' order)
  std::array<std::uint8_t, 5> lengths;
  bool passedOver;  // could not be read, with code
  LineKind kind;
  std::int16_t code;
};

// glenva's table of a survey (-r), read while the walk goes on: each file's line kept as it is
// read, holding what the line shows and not the bytes read, then sorted and written at the end.
class SurveyTablePrinter final : public fontscan::ReportPrinter {
 public:
  SurveyTablePrinter(fontscan::OutputChannel& out, const fontscan::PathSyntax& paths)
      : ReportPrinter(out), paths_(paths) {}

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
    sortLines();
    for (const TableLine& line : lines_) {
      if (line.passedOver) return line.code;
    }
    return 0;
  }

  // The table is aligned to the longest name, up to the widest column.
  void end(const fontscan::RecordCounts&, int) override {
    sortLines();
    std::size_t nameWidth = kNameWidth;
    for (const TableLine& line : lines_) {
      paths_.sortName(line.sorted.name, listed_);
      nameWidth = std::max(nameWidth, std::min(out_.nameColumns(listed_), kWidestNameWidth));
    }
    printHeadings(out_, nameWidth);
    for (const TableLine& line : lines_) {
      paths_.sortName(line.sorted.name, listed_);
      if (line.passedOver) {
        printUnreadable(out_, listed_, nameWidth, line.code);
        continue;
      }
      LineTexts texts;
      const char* at = line.texts;
      for (std::size_t i = 0; i < texts.size(); at += line.lengths[i], ++i) {
        texts[i] = std::string_view(at, line.lengths[i]);
      }
      printSummaryLine(out_, line.kind, texts, listed_, nameWidth);
    }
  }

 private:
  void keep(const fontscan::ReportedFile& file, LineKind kind, const LineTexts& texts,
            int code) {
    try {
      std::string joined;
      TableLine line{};
      for (std::size_t i = 0; i < texts.size(); ++i) {
        joined += texts[i];
        line.lengths[i] = static_cast<std::uint8_t>(texts[i].size());
      }
      line.texts = store_.keep(joined).data();
      line.sorted = sortedName(paths_, store_.keep(file.file.nameView()),
                               static_cast<std::uint32_t>(lines_.size()), listed_);
      line.passedOver = code != 0;
      line.kind = kind;
      line.code = static_cast<std::int16_t>(code);
      lines_.push_back(line);
    } catch (const std::bad_alloc&) {
      throw fontscan::HeapOverflow("new list entry");
    }
  }

  void sortLines() {
    if (sorted_) return;
    std::sort(lines_.begin(), lines_.end(), [this](const TableLine& a, const TableLine& b) {
      return listedBefore(paths_, a.sorted, b.sorted);
    });
    sorted_ = true;
  }

  const fontscan::PathSyntax& paths_;
  fontscan::NameStore store_;
  std::deque<TableLine> lines_;  // grows without moving what it holds
  bool sorted_ = false;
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
