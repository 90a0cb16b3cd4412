#pragma once
// A work file: a file of the private temporary folder (privateTempFolder)
// made for one piece of work, such as a document handed to the share
// plug-in, and removed as soon as that work ends, on every path it takes:
// shared, saved, given up, failed, or its page closed meanwhile.

#include <QString>

namespace platform {

class WorkFile {
 public:
  WorkFile() = default;
  // An empty path (nothing was written) removes nothing.
  explicit WorkFile(QString path) : path_(std::move(path)) {}
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

}  // namespace platform
