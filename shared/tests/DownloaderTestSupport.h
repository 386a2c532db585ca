#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/Zip/Compress.h>

#include "vci/Downloader.h"
#include "vci/SignatureVerifier.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;
using vci::testsupport::writeFile;

// A zip archive made here, holding the given entries (name -> content).
inline void writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream out(path, std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    for (const auto& [name, content] : entries) {
        std::istringstream in(content);
        compress.addFile(in, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX));
    }
    compress.close();
}

// Runs a program to its end; what it prints is gathered and dropped.
inline int runQuietly(const std::string& program, const std::vector<std::string>& arguments) {
    Poco::Pipe output;
    Poco::ProcessHandle handle = Poco::Process::launch(program, arguments, nullptr, &output, nullptr);
    Poco::PipeInputStream stream(output);
    std::string ignored;
    Poco::StreamCopier::copyToString(stream, ignored);
    return handle.wait();
}

// Minisign key pairs made for one test, each under a name of its own, and
// signatures made with them by the minisign tool as the release packaging does.
class SigningKeys {
public:
    explicit SigningKeys(std::string folder) : folder(std::move(folder)) { Poco::File(this->folder).createDirectories(); }

    // The base64 line of the public key, the form the build-time property holds.
    std::string publicKey(const std::string& name = "release") {
        const std::string content = readFile(made(name) + ".pub");
        const std::size_t start = content.find('\n') + 1;
        return content.substr(start, content.find('\n', start) - start);
    }

    // Writes file + ".minisig" with the trusted comment naming signedName (the
    // file's own name when empty) and version.
    void sign(const std::string& file, const std::string& version, const std::string& name = "release",
              const std::string& signedName = "") {
        const std::string comment = vci::SignatureVerifier::trustedComment(
            signedName.empty() ? Poco::Path(file).getFileName() : signedName, version);
        if (runQuietly("minisign", {"-S", "-s", made(name) + ".sec", "-m", file, "-x",
                                    file + vci::SignatureVerifier::SIGNATURE_SUFFIX, "-t", comment}) != 0) {
            throw std::runtime_error("minisign could not sign " + file);
        }
    }

private:
    std::string made(const std::string& name) {
        const std::string base = folder + "/" + name;
        if (!Poco::File(base + ".sec").exists() &&
            runQuietly("minisign", {"-G", "-W", "-p", base + ".pub", "-s", base + ".sec"}) != 0) {
            throw std::runtime_error("minisign could not make the key pair " + name);
        }
        return base;
    }

    std::string folder;
};

// Opens the Downloader's protected parts to the tests.
class InspectableDownloader : public vci::Downloader {
public:
    using vci::Downloader::Downloader;
    using vci::Downloader::parseReleaseDataResponse;
    const ReleaseData& data() const { return releaseData; }
};
