/*
 * Fills or reopens a spool and counts its lines in one pass: the spool call is given a
 * LineSplitter, which passes lines on to the handler, and Gathered joins both results.
 */
#include "transfer/input_spool.h"

namespace {

InputSpool Gathered(SpoolResult&& spool, const LineSplitter& lines) {
    InputSpool result;
    result.spool = std::move(spool);
    result.lines = lines.lines();
    result.encoding = lines.encoding();
    result.byteOrderMark = lines.hasByteOrderMark();
    return result;
}

}  // namespace

InputSpool InputSpool_Copy(int sourceFd, const std::string& folder, TextEncoding encoding,
                           InputLineHandler* handler) {
    LineSplitter lines(encoding, handler);
    SpoolResult spool = Spool_Copy(sourceFd, folder, &lines);
    // Has to run before Gathered reads the count, since a last line without a line end is only
    // counted here.
    lines.finish();
    return Gathered(std::move(spool), lines);
}

InputSpool InputSpool_Open(const std::string& folder, const char* sha256Hex, TextEncoding encoding,
                           InputLineHandler* handler) {
    LineSplitter lines(encoding, handler);
    SpoolResult spool = Spool_Open(folder, sha256Hex, &lines);
    lines.finish();
    return Gathered(std::move(spool), lines);
}
