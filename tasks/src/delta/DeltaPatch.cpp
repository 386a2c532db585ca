#include "delta/DeltaPatch.h"

#include <fstream>
#include <memory>
#include <vector>

#include <zstd.h>

#include "delta/DeltaFiles.h"
#include "delta/DeltaHash.h"
#include "vci/FileStreams.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr const char* CHANGED_BASE = "An installed file a patch starts from differs from the manifest: ";
constexpr const char* BAD_PATCH = "A patch of the delta cannot be applied: ";
constexpr const char* WRONG_RESULT = "A patched file differs from the manifest: ";
constexpr const char* NO_PATCH = "A patch of the manifest is missing: ";
constexpr const char* NO_DECODER = "The patch decoder cannot be made";

// The base, read whole: the bytes the patch refers to are the very bytes hashed.
std::vector<char> checkedBase(const DeltaManifest::File& file, const std::string& installed) {
    deltafiles::EarlierFile source(installed, file.path);
    std::vector<char> base(static_cast<std::size_t>(file.baseSize));
    std::size_t filled = 0;
    while (filled < base.size()) {
        const std::size_t count = source.read(base.data() + filled, base.size() - filled);
        if (count == 0) throw DeltaRefused(CHANGED_BASE + file.path + " (size)");
        filled += count;
    }
    char extra = 0;
    if (source.read(&extra, 1) != 0) throw DeltaRefused(CHANGED_BASE + file.path + " (size)");
    Sha256 engine;
    engine.update(base.data(), base.size());
    if (engine.digest() != file.baseSha256) throw DeltaRefused(CHANGED_BASE + file.path + " (content)");
    return base;
}

void check(std::size_t code, const DeltaManifest::File& file) {
    if (ZSTD_isError(code)) throw DeltaRefused(BAD_PATCH + file.path + " (" + ZSTD_getErrorName(code) + ")");
}

}  // namespace

void DeltaPatch::apply(const DeltaManifest::File& file, const std::string& installed, const std::string& patchFile,
                       const std::string& target) {
    std::ifstream patch;
    try {
        FileStreams::openForReading(patch, patchFile, std::ios::binary);
    } catch (const std::exception&) {
        throw DeltaRefused(NO_PATCH + file.path);
    }
    if (!patch) throw DeltaRefused(NO_PATCH + file.path);
    const std::vector<char> base = checkedBase(file, installed);

    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decoder(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!decoder) throw std::runtime_error(NO_DECODER);
    check(ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, DELTA_PATCH_WINDOW_LOG_MAX), file);
    check(ZSTD_DCtx_refPrefix(decoder.get(), base.data(), base.size()), file);

    deltafiles::NewFile result(target);
    Sha256 engine;
    std::uint64_t written = 0;
    std::vector<char> in(ZSTD_DStreamInSize());
    std::vector<char> out(ZSTD_DStreamOutSize());
    std::size_t pending = 1;  // what the decoder still expects of the frame; 0 once it is complete
    while (patch) {
        patch.read(in.data(), static_cast<std::streamsize>(in.size()));
        const auto count = static_cast<std::size_t>(patch.gcount());
        if (count == 0) break;
        // One frame, nothing after it: a second frame would be decoded without the base.
        if (pending == 0) throw DeltaRefused(BAD_PATCH + file.path + " (data after the patch)");
        ZSTD_inBuffer input{in.data(), count, 0};
        while (input.pos < input.size) {
            if (pending == 0) throw DeltaRefused(BAD_PATCH + file.path + " (data after the patch)");
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            pending = ZSTD_decompressStream(decoder.get(), &output, &input);
            check(pending, file);
            written += output.pos;
            // Never more than the manifest allows, whatever the patch holds.
            if (written > file.size) throw DeltaRefused(WRONG_RESULT + file.path + " (size)");
            engine.update(out.data(), output.pos);
            result.write(out.data(), output.pos);
        }
    }
    if (patch.bad()) throw std::runtime_error("Cannot read " + patchFile);
    // The frame may end with output the decoder still holds.
    while (pending != 0) {
        ZSTD_inBuffer input{in.data(), 0, 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        pending = ZSTD_decompressStream(decoder.get(), &output, &input);
        check(pending, file);
        if (output.pos == 0 && pending != 0) throw DeltaRefused(BAD_PATCH + file.path + " (cut short)");
        written += output.pos;
        if (written > file.size) throw DeltaRefused(WRONG_RESULT + file.path + " (size)");
        engine.update(out.data(), output.pos);
        result.write(out.data(), output.pos);
    }
    if (written != file.size) throw DeltaRefused(WRONG_RESULT + file.path + " (size)");
    if (engine.digest() != file.sha256) throw DeltaRefused(WRONG_RESULT + file.path + " (content)");
    result.finish(file.mode);
}

}  // namespace vci
