/*
 * Splits a host path at its last separator and last dot, and joins such parts again. A split drops
 * no character, so joining its result gives the same path back; the join adds a separator or dot
 * only where the parts lack one.
 */
#include "platform/win_path.h"

PathParts Path_Split(std::string_view path) {
    PathParts parts;
    const std::size_t slash = path.rfind(kPathSeparator);
    // In "/data/NewData.ZAL" the last separator is at 5, so the name starts at 6 and the directory
    // keeps its "/".
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.directory = std::string(path.substr(0, nameStart));
    const std::string_view fileName = path.substr(nameStart);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        parts.baseName = std::string(fileName);
    } else {
        parts.baseName = std::string(fileName.substr(0, dot));
        parts.extension = std::string(fileName.substr(dot));
    }
    return parts;
}

std::string Path_Make(const PathParts& parts) {
    std::string path = parts.drive;
    path += parts.directory;
    // An empty directory gets no separator, which would turn a relative name into an absolute one.
    if (!parts.directory.empty() && parts.directory.back() != kPathSeparator) {
        path += kPathSeparator;
    }
    path += parts.baseName;
    if (!parts.extension.empty()) {
        if (parts.extension.front() != '.') {
            path += '.';
        }
        path += parts.extension;
    }
    return path;
}
