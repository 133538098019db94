// What the JSON records say of a file on POSIX, worked out here from stat(2) and the C
// library's calendar, to check the records against.
#ifndef FONTSCAN_TESTS_FILE_FACTS_H
#define FONTSCAN_TESTS_FILE_FACTS_H

#include <sys/stat.h>
#include <time.h>

#include <stdexcept>
#include <string>

namespace fontscan_test {

// ,"size":N,"modified":"YYYY-MM-DDTHH:MM:SSZ","fileId":"DEV:INODE" for the file at path, links
// followed; throws std::runtime_error when it cannot be looked at.
inline std::string fileFactsMembers(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  struct tm utc;
  const time_t modified = status.st_mtim.tv_sec;
  gmtime_r(&modified, &utc);
  char time[32];
  strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return ",\"size\":" + std::to_string(status.st_size) + ",\"modified\":\"" + time +
         "\",\"fileId\":\"" + std::to_string(status.st_dev) + ":" +
         std::to_string(status.st_ino) + "\"";
}

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_FILE_FACTS_H
