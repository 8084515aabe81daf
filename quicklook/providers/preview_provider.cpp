// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/preview_provider.h"

#include <memory>

#include "quicklook/archive/project_preview_archive.h"

namespace vesk::quicklook {

namespace {

// What the preview is read in: some fifty system calls for a preview of a few megabytes, and a
// buffer that stays in the processor's cache and costs a few page faults (a megabyte was slower,
// 32 to 256 KiB all alike).
constexpr std::size_t pieceSize = 64u << 10;

}  // namespace

void PreviewProvider::providePreview(const PreviewRequest& request,
                                     const ProviderCompletion<PreviewReply>& handler) const {
    completeOnce(handler, [&] {
        std::vector<std::uint8_t> data;
        const PixelSize size =
            passPreview(request.fileUrl, [&](std::span<const std::uint8_t> piece) {
                data.insert(data.end(), piece.begin(), piece.end());
            });
        return PreviewReply{
            "image/png", {double(size.width), double(size.height)}, std::move(data)};
    });
}

PixelSize PreviewProvider::passPreview(
    const std::filesystem::path& file,
    const std::function<void(std::span<const std::uint8_t>)>& pass) {
    ProjectPreviewArchive::PreviewReader reader(file, ProjectPreviewArchive::previewName);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize);
    const std::span<std::uint8_t> space(buffer.get(), pieceSize);
    // Not decoded: the header gives the size, the chunk structure refuses bytes that merely
    // start like a PNG.
    PngStructureCheck png;
    for (auto piece = reader.read(space); !piece.empty(); piece = reader.read(space)) {
        png.add(piece);
        pass(piece);
    }
    const std::optional<PixelSize> size = png.result();
    if (!size) {
        throw std::system_error(ProjectPreviewArchiveError::invalidPreview);
    }
    return *size;
}

}  // namespace vesk::quicklook
