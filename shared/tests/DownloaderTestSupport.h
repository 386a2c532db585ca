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
#include <Poco/TemporaryFile.h>
#include <Poco/Zip/Compress.h>

#include "vci/Downloader.h"
#include "vci/SignatureVerifier.h"

// A fresh folder in the temporary directory for one test.
class ScratchFolder {
public:
    ScratchFolder() : root(Poco::TemporaryFile::tempName()) { Poco::File(root).createDirectories(); }
    ~ScratchFolder() {
        try {
            Poco::File(root).remove(true);
        } catch (...) {
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return root; }
    std::string join(const std::string& relative) const { return root + "/" + relative; }

private:
    std::string root;
};

inline void writeFile(const std::string& path, const std::string& content) {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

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

// Sets an environment variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : name(std::move(name)) {
        const char* old = std::getenv(this->name.c_str());
        hadValue = old != nullptr;
        if (hadValue) {
            oldValue = old;
        }
        ::setenv(this->name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (hadValue) {
            ::setenv(name.c_str(), oldValue.c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    std::string oldValue;
    bool hadValue = false;
};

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
