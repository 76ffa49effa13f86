// CSV output of the host. Values use 16 significant digits, enough to compare runs closely; the
// time uses 15, so that grid times such as start + 6*0.1 read as 0.6.
#include "csv_writer.h"

bool CsvWriter::open(const std::string& path) {
    close();
    if (path.empty()) {
        file_ = stdout;
        ownsFile_ = false;
        return true;
    }
    file_ = fopen(path.c_str(), "w");
    ownsFile_ = file_ != nullptr;
    return file_ != nullptr;
}

void CsvWriter::header(const std::vector<fmi2ValueReference>& columns) {
    if (file_ == nullptr) return;
    fputs("time", file_);
    for (fmi2ValueReference vr : columns) fprintf(file_, ",0x%08X", vr);
    fputc('\n', file_);
}

void CsvWriter::row(double time, const std::vector<double>& values) {
    if (file_ == nullptr) return;
    fprintf(file_, "%.15g", time);
    for (double value : values) fprintf(file_, ",%.16g", value);
    fputc('\n', file_);
}

bool CsvWriter::close() {
    if (file_ == nullptr) return true;
    bool ok = fflush(file_) == 0 && ferror(file_) == 0;
    if (ownsFile_ && fclose(file_) != 0) ok = false;
    file_ = nullptr;
    ownsFile_ = false;
    return ok;
}
