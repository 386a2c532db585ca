/*
 * Declares the interface for unpacking zip archives. The two operations on a single archive are
 * virtual and return a bool, so a derived class can replace them, while the run over a whole
 * source tree is a fixed, non-virtual entry point.
 */
#pragma once

#include <string>
#include <vector>

#include "vci/CoreExport.h"

namespace vci {

// Unpacks the connector's zip archives: whole source trees, single archives and
// single entries.
class VCICORE_EXPORT Extractor {
public:
    Extractor() = default;
    // The class has no data members, so copying and assigning have nothing to carry over.
    Extractor(const Extractor&) {}
    Extractor& operator=(const Extractor&) { return *this; }
    virtual ~Extractor();

    void extractAllArchives(const std::string& sourceRoot, const std::string& destination);
    virtual bool unzipFile(const std::string& archivePath, const std::string& destination) const;
    virtual bool extractFileFromArchive(const std::string& entryName, const std::string& archivePath,
                                        const std::string& destination) const;

protected:
    bool isExtractableFile(const std::string& name) const;

private:
    // Results go into the caller's list, not into the object, which stays const.
    void collectArchives(const std::string& folder, std::vector<std::string>& archives) const;
};

}  // namespace vci
