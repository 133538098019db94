// Mac Type 1 fonts in their wrappers: the clear text of each wrapper made from the sample fonts
// gives the reports of a PFA holding that clear text, within two further reads of 16 KiB; every
// length, offset and count of a hostile wrapper is kept within the bytes read.
#include "fontscan/mac_wrappers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fontscan/json_lines.h"
#include "glenva/summary_line.h"
#include "test_files.h"
#include "test_support.h"
#include "mac_wrapper_maker.h"
#include "torvisk/info_report.h"

namespace {

using fontscan_test::MacResource;

const std::string kTypeAndCreator = "LWFNT1UT";

// What the three reports say of one file: JSON's record, torvisk's block and glenva's line.
struct Reports {
  std::string json;
  std::string block;
  std::string line;
  bool operator==(const Reports& other) const {
    return json == other.json && block == other.block && line == other.line;
  }
};

std::ostream& operator<<(std::ostream& out, const Reports& reports) {
  return out << reports.json << reports.block << reports.line;
}

// The reports of the file /f/x served by fs, and the further reads its read made.
Reports reportsOf(fontscan_test::FakeFileSystem& fs) {
  const std::string path = "/f/x";
  fontscan::FontHeader header;
  fontscan::loadHeader(header, fs, path);
  Reports reports;
  fontscan_test::CapturedOutput json;
  fontscan::writeJsonFileRecord(json.channel, path, {}, header);
  reports.json = json.text();
  header.position = 1;
  fontscan_test::CapturedOutput block;
  torvisk::reportHeader(block.channel, header);
  reports.block = block.text();
  header.position = 1;
  fontscan_test::CapturedOutput line;
  glenva::printSummary(line.channel, header, "x", glenva::kNameWidth);
  reports.line = line.text();
  return reports;
}

// The reports of a file holding these bytes.
Reports reportsOf(const std::string& bytes) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/f/x"] = bytes;
  return reportsOf(fs);
}

// The reports of a PFA holding the clear text alone, its record given the wrapper's keys.
Reports asWrapped(const std::string& clearText, const std::string& format,
                  const std::string& typeAndCreator = kTypeAndCreator, bool inStream = false) {
  Reports reports = reportsOf(clearText);
  std::string keys = "\"format\":\"" + format + "\"";
  if (inStream) keys += ",\"forkIn\":\"stream\"";
  const std::size_t format_at = reports.json.find("\"format\":\"pfa\"");
  if (format_at != std::string::npos) {
    reports.json.replace(format_at, 14, keys);
  } else {
    // No font: the wrapper's keys and the error alone.
    reports.json = "{\"type\":\"file\",\"path\":\"/f/x\"," + keys + ",\"error\":\"not a font\"}\n";
  }
  if (typeAndCreator.find_first_not_of('\0') != std::string::npos) {
    const std::string finder = ",\"macType\":\"" + typeAndCreator.substr(0, 4) +
                               "\",\"macCreator\":\"" + typeAndCreator.substr(4) + "\"";
    const std::size_t signature = reports.json.find("\"signature\":");
    const std::size_t after = signature != std::string::npos
                                  ? reports.json.find('"', reports.json.find(':', signature) + 2) + 1
                                  : reports.json.find(",\"error\"");
    reports.json.insert(after, finder);
  }
  return reports;
}

std::string sample(const std::string& name) {
  return fontscan_test::readFile(std::string(SAMPLES_DIR) + "/" + name);
}

const char* const kSampleFonts[] = {"corvane-regular.pfb", "marram-italic.pfa",
                                    "plinthe-bold.pfa", "quillet-book.pfa"};

// Each wrapper of each sample font, its clear text in pieces of several sizes: the reports of a
// PFA holding that clear text, in at most two further reads of at most 16 KiB.
TEST(MacWrappers, EachWrapperGivesTheReportsOfItsClearText) {
  using fontscan_test::appleDouble;
  using fontscan_test::macBinary;
  using fontscan_test::resourceFork;
  for (const char* name : kSampleFonts) {
    for (const std::size_t piece : {std::size_t(2048), std::size_t(97)}) {
      const std::vector<MacResource> resources = fontscan_test::postResources(sample(name), piece);
      const std::string fork = resourceFork(resources);
      const std::string clear = fontscan_test::clearTextOf(resources);
      ASSERT_EQ(clear.substr(0, 2), "%!") << name;
      // Kind-0 comments between the pieces, and the ids listed out of order.
      std::vector<MacResource> commented;
      int id = 501;
      for (MacResource resource : resources) {
        commented.push_back(fontscan_test::postResource(id++, 0, "a comment"));
        resource.id = id++;
        commented.push_back(resource);
      }
      std::vector<MacResource> reversed(resources.rbegin(), resources.rend());
      const struct {
        const char* what;
        std::string bytes;
        const char* format;
      } cases[] = {
          {"AppleDouble", appleDouble(fork, kTypeAndCreator), "appledouble"},
          {"AppleSingle", appleDouble(fork, kTypeAndCreator, 0, true), "applesingle"},
          {"MacBinary", macBinary(fork, kTypeAndCreator), "macbinary"},
          {"MacBinary with a data fork", macBinary(fork, kTypeAndCreator, std::string(300, 'd')),
           "macbinary"},
          {"extended attributes in the Finder info", appleDouble(fork, kTypeAndCreator, 3000),
           "appledouble"},
          {"a fork past the first 16 KiB", appleDouble(fork, kTypeAndCreator, 20000),
           "appledouble"},
          {"comments", appleDouble(resourceFork(commented), kTypeAndCreator), "appledouble"},
          {"ids out of order", appleDouble(resourceFork(reversed), kTypeAndCreator),
           "appledouble"},
      };
      for (const auto& c : cases) {
        fontscan_test::FakeFileSystem fs;
        fs.files["/f/x"] = c.bytes;
        EXPECT_EQ(reportsOf(fs), asWrapped(clear, c.format)) << name << ", " << c.what;
        EXPECT_LE(fs.readsAt.size(), 2u) << name << ", " << c.what;
        for (const auto& [offset, capacity] : fs.readsAt) EXPECT_LE(capacity, 16384u);
      }
      // A bare fork gives no type and creator.
      EXPECT_EQ(reportsOf(fork), asWrapped(clear, "resourcefork", std::string(8, '\0'))) << name;
    }
  }
}

// A file that is a font gets no further read; nor does one whose bytes are no wrapper.
TEST(MacWrappers, FontsAndOtherFilesGetNoFurtherRead) {
  for (const std::string& bytes :
       {sample("corvane-regular.pfb"), sample("marram-italic.pfa"), sample("notafont.pfb"),
        std::string("%PDF-1.4\n") + std::string(20000, 'x'), std::string(40000, '\0'),
        std::string()}) {
    fontscan_test::FakeFileSystem fs;
    fs.files["/f/x"] = bytes;
    const Reports before = reportsOf(bytes.substr(0, 16384));
    EXPECT_EQ(reportsOf(fs), before);
    EXPECT_TRUE(fs.readsAt.empty()) << bytes.substr(0, 20);
  }
}

// A further read that fails is the file's failure at "read", never a font cut short.
TEST(MacWrappers, AFailedFurtherReadIsTheReadsFailure) {
  const std::string fork =
      fontscan_test::resourceFork(fontscan_test::postResources(sample("marram-italic.pfa"), 100));
  fontscan_test::FakeFileSystem fs;
  fs.files["/f/x"] = fontscan_test::appleDouble(fork, kTypeAndCreator, 20000);
  fs.furtherReadFailure = fontscan::kDiskReadError;
  fontscan::FontHeader header;
  try {
    fontscan::loadHeader(header, fs, "/f/x");
    ADD_FAILURE() << "no failure";
  } catch (const fontscan::RuntimeError& error) {
    EXPECT_EQ(error.code, fontscan::kDiskReadError);
    EXPECT_EQ(error.place, "read /f/x");
  }
  EXPECT_EQ(fs.readsAt.size(), 1u);
  // A wrapper whose fork lies in its first bytes needs no further read.
  fs.files["/f/x"] = fontscan_test::appleDouble(fork, kTypeAndCreator);
  const std::string clear =
      fontscan_test::clearTextOf(fontscan_test::postResources(sample("marram-italic.pfa"), 100));
  EXPECT_EQ(reportsOf(fs), asWrapped(clear, "appledouble"));
}

// A Windows server keeps the fork of a Mac client's file in a stream beside the empty file, and
// its Finder info in another.
TEST(MacWrappers, AnEmptyFilesForkInItsStream) {
  const std::vector<MacResource> resources =
      fontscan_test::postResources(sample("quillet-book.pfa"), 100);
  const std::string clear = fontscan_test::clearTextOf(resources);
  fontscan_test::FakeFileSystem fs;
  fs.files["/f/x"] = "";
  fs.resourceStreams["/f/x"] = fontscan_test::resourceFork(resources);
  fs.afpInfos["/f/x"] = fontscan_test::afpInfo(kTypeAndCreator);
  EXPECT_EQ(reportsOf(fs), asWrapped(clear, "resourcefork", kTypeAndCreator, true));
  EXPECT_LE(fs.readsAt.size(), 3u);  // the fork's two, and the Finder info's

  // Without the Finder info; a stream that is no fork, or a fork without POST, leaves the file
  // what it is; a file that is not empty has its stream never looked at.
  fs.afpInfos.clear();
  EXPECT_EQ(reportsOf(fs), asWrapped(clear, "resourcefork", std::string(8, '\0'), true));
  fs.resourceStreams["/f/x"] = "not a fork at all, just text";
  ASSERT_EQ(reportsOf("").json, "{\"type\":\"file\",\"path\":\"/f/x\",\"error\":\"not a font\"}\n");
  EXPECT_EQ(reportsOf(fs), reportsOf(""));
  fs.resourceStreams["/f/x"] =
      fontscan_test::resourceFork({{"ICN#", 128, std::string(64, 'i')}});
  EXPECT_EQ(reportsOf(fs), reportsOf(""));
  fs.files["/f/x"] = "x";
  fs.resourceStreams["/f/x"] = fontscan_test::resourceFork(resources);
  EXPECT_EQ(reportsOf(fs), reportsOf("x"));
}

// A made fork's bytes, with the places of its fields, to be spoiled.
struct SpoiledFork {
  explicit SpoiledFork(std::string made) : bytes(std::move(made)) {
    mapAt = number(4, 4);
    typeListAt = mapAt + number(mapAt + 24, 2);
    for (std::size_t entry = typeListAt + 2;; entry += 8) {
      if (bytes.compare(entry, 4, "POST") == 0) {
        postEntryAt = entry;
        break;
      }
    }
    referencesAt = typeListAt + number(postEntryAt + 6, 2);
  }
  std::size_t number(std::size_t at, int length) const {
    std::size_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  }
  SpoiledFork& set(std::size_t at, std::uint32_t value, int length) {
    bytes.replace(at, length, fontscan_test::bigEndian(value, length));
    return *this;
  }
  // The data offset of the index-th POST reference, in the order the maker listed them.
  std::size_t referenceData(std::size_t index) const { return referencesAt + 12 * index + 5; }
  std::size_t dataAt(std::size_t index) const { return 256 + number(referenceData(index), 3); }
  std::string bytes;
  std::size_t mapAt = 0;
  std::size_t typeListAt = 0;
  std::size_t postEntryAt = 0;
  std::size_t referencesAt = 0;
};

// Every length, offset and count of a wrapper is untrusted: what each hostile one gives, within
// the bytes read and two further reads. A fault inside the clear text ends it there.
TEST(MacWrappers, HostileWrappersStayWithinTheBytesRead) {
  using fontscan_test::appleDouble;
  using fontscan_test::macBinary;
  using fontscan_test::postResource;
  using fontscan_test::resourceFork;
  const std::vector<MacResource> resources =
      fontscan_test::postResources(sample("corvane-regular.pfb"), 100);
  const std::string clear = fontscan_test::clearTextOf(resources);
  const std::string first = resources[0].bytes.substr(2);  // resource 501's payload
  const std::string fork = resourceFork(resources);
  const auto withResources = [&](std::vector<MacResource> changed) {
    return appleDouble(resourceFork(changed), kTypeAndCreator);
  };
  const auto spoiled = [&](std::size_t at, std::uint32_t value, int length) {
    return appleDouble(SpoiledFork(fork).set(at, value, length).bytes, kTypeAndCreator);
  };
  const SpoiledFork places(fork);
  const std::string double_ = appleDouble(fork, kTypeAndCreator);
  std::vector<MacResource> overlapping = resources;
  overlapping[1].bytes = resources[0].bytes;  // 502 read from 501's bytes
  std::vector<MacResource> twice = resources;
  twice.insert(twice.begin() + 1, postResource(501, 1, "% the first 501 counts\r"));
  std::swap(twice[0], twice[1]);
  std::vector<MacResource> missing = resources;
  missing.erase(missing.begin() + 1);
  std::vector<MacResource> shortOne = resources;
  shortOne[1].bytes = "\x01";
  std::vector<MacResource> restInData = resources;
  restInData[1] = postResource(502, 4, "");
  std::vector<MacResource> long_;
  for (int id = 501; id < 521; ++id) long_.push_back(postResource(id, 1, std::string(999, 'a') + "\r"));
  long_[0].bytes = "\x01\x00%!PS-AdobeFont-1.0: Long\r" + long_[0].bytes.substr(2);
  std::vector<MacResource> otherTypeFirst = resources;
  otherTypeFirst.insert(otherTypeFirst.begin(), {"ICN#", 128, std::string(128, 'i')});
  std::string mangledBinary = macBinary(fork, kTypeAndCreator);
  mangledBinary[124] ^= 1;  // the checksum no longer holds
  mangledBinary[82] = 1;
  // Byte 82 set: only the checksum tells MacBinary II from no MacBinary.
  std::string checkedBinary = macBinary(fork, kTypeAndCreator);
  checkedBinary[82] = 1;
  checkedBinary.replace(124, 2, fontscan_test::bigEndian(fontscan_test::crc16Xmodem(checkedBinary.substr(0, 124)), 2));
  std::string hugeBinary = macBinary(fork, kTypeAndCreator);
  hugeBinary.replace(87, 4, fontscan_test::bigEndian(1u << 23, 4));
  std::string manyEntries = double_;
  manyEntries.replace(24, 2, fontscan_test::bigEndian(0xFFFF, 2));
  std::string forkTooLong = double_;
  forkTooLong.replace(26 + 12 + 8, 4, fontscan_test::bigEndian(
                                          static_cast<std::uint32_t>(fork.size() + 1), 4));

  enum class Outcome { ClearText, NoFont, NotAWrapper, Any };
  const struct {
    const char* what;
    std::string bytes;
    Outcome outcome;
    std::string text;  // for ClearText
  } cases[] = {
      {"a fork larger than the file", forkTooLong, Outcome::NoFont, ""},
      {"a map offset past the end", spoiled(4, 0x7FFFFFF0, 4), Outcome::NoFont, ""},
      {"a bare fork's map past the end", SpoiledFork(fork).set(4, 0x7FFFFFF0, 4).bytes,
       Outcome::NotAWrapper, ""},
      {"the map inside the data", spoiled(4, 260, 4), Outcome::NoFont, ""},
      {"a map shorter than 30 bytes", spoiled(12, 29, 4), Outcome::NoFont, ""},
      {"a type list of 65 535 entries",
       appleDouble(SpoiledFork(resourceFork(otherTypeFirst))
                       .set(SpoiledFork(resourceFork(otherTypeFirst)).typeListAt, 0xFFFE, 2)
                       .bytes,
                   kTypeAndCreator),
       Outcome::ClearText, clear},
      {"a type list whose count leaves POST out",
       appleDouble(SpoiledFork(resourceFork(otherTypeFirst))
                       .set(SpoiledFork(resourceFork(otherTypeFirst)).typeListAt, 0, 2)
                       .bytes,
                   kTypeAndCreator),
       Outcome::NoFont, ""},
      {"one-byte pieces",
       appleDouble(resourceFork(fontscan_test::postResources(sample("corvane-regular.pfb"), 1)),
                   kTypeAndCreator),
       Outcome::ClearText, clear},
      {"MacBinary with byte 82 set and its checksum right", checkedBinary, Outcome::ClearText,
       clear},
      {"MacBinary of its header alone", macBinary("", kTypeAndCreator), Outcome::NoFont, ""},
      {"a type list past the map", spoiled(places.mapAt + 24, 0xFFFF, 2), Outcome::NoFont, ""},
      {"references past the map", spoiled(places.postEntryAt + 6, 0xFFFF, 2), Outcome::NoFont,
       ""},
      {"65 536 references", spoiled(places.postEntryAt + 4, 0xFFFF, 2), Outcome::ClearText, clear},
      {"a reference into the map itself",
       spoiled(places.referenceData(0), static_cast<std::uint32_t>(places.mapAt - 256), 3),
       Outcome::NoFont, ""},
      {"a reference into the map after the clear text's start",
       spoiled(places.referenceData(1), static_cast<std::uint32_t>(places.mapAt - 256 - 2), 3),
       Outcome::ClearText, first},
      {"references overlapping each other", withResources(overlapping), Outcome::ClearText,
       fontscan_test::clearTextOf(overlapping)},
      {"duplicate ids: the first listed counts", withResources(twice), Outcome::ClearText,
       "% the first 501 counts\r" + clear.substr(first.size())},
      {"a POST of length 0xFFFFFFFF", spoiled(places.dataAt(1), 0xFFFFFFFF, 4),
       Outcome::ClearText, first},
      {"a POST shorter than 2 bytes", withResources(shortOne), Outcome::ClearText, first},
      {"a missing id after 501", withResources(missing), Outcome::ClearText, first},
      {"the rest in the data fork", withResources(restInData), Outcome::ClearText, first},
      {"a clear text longer than 16 KiB", withResources(long_), Outcome::ClearText,
       fontscan_test::clearTextOf(long_).substr(0, 16384)},
      {"a fork inside an AppleDouble inside a MacBinary", macBinary(double_, kTypeAndCreator),
       Outcome::NoFont, ""},
      {"MacBinary with a wrong checksum", mangledBinary, Outcome::NotAWrapper, ""},
      {"MacBinary with a fork of 8 MiB", hugeBinary, Outcome::NotAWrapper, ""},
      {"the map before the data, the data to the fork's end",
       appleDouble(resourceFork(resources, true), kTypeAndCreator), Outcome::ClearText, clear},
      {"a bare fork without POST", resourceFork({{"ICN#", 128, std::string(64, 'i')}}),
       Outcome::NotAWrapper, ""},
      {"an AppleDouble without a fork", appleDouble("", kTypeAndCreator), Outcome::NoFont, ""},
      {"65 535 entries in a short file", manyEntries, Outcome::Any, ""},
      {"a cut AppleDouble", double_.substr(0, 100), Outcome::NoFont, ""},
      {"a cut MacBinary", macBinary(fork, kTypeAndCreator).substr(0, 400), Outcome::NoFont, ""},
  };
  for (const auto& c : cases) {
    fontscan_test::FakeFileSystem fs;
    fs.files["/f/x"] = c.bytes;
    const Reports reports = reportsOf(fs);
    EXPECT_LE(fs.readsAt.size(), 2u) << c.what;
    for (const auto& [offset, capacity] : fs.readsAt) {
      EXPECT_LE(capacity, 16384u) << c.what;
      EXPECT_LE(offset + capacity, c.bytes.size()) << c.what;
    }
    const std::string format = c.bytes.compare(0, 4, "\0\x05\x16\x07", 4) == 0 ? "appledouble"
                               : c.bytes[0] == '\0' && c.bytes[1] == 4         ? "macbinary"
                                                                              : "resourcefork";
    switch (c.outcome) {
      case Outcome::ClearText:
        EXPECT_EQ(reports, asWrapped(c.text, format)) << c.what;
        break;
      case Outcome::NoFont: {
        EXPECT_EQ(reports, asWrapped("", format)) << c.what;
        fontscan::FontHeader header;
        fontscan::loadHeader(header, fs, "/f/x");
        EXPECT_EQ(header.count, 0u) << c.what;  // none of the wrapper's bytes
        break;
      }
      case Outcome::NotAWrapper:
        EXPECT_EQ(reports, reportsOf("")) << c.what;
        break;
      case Outcome::Any:
        EXPECT_EQ(reports.json.back(), '\n') << c.what;
        break;
    }
  }
}

}  // namespace
