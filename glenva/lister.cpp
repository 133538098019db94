#include "glenva/lister.h"

#include <algorithm>
#include <cstddef>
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
};

}  // namespace glenva
