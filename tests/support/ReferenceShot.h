// Compares a window's picture with its stored reference within a small tolerance (font
// rasterisation differs slightly between machines). The picture is saved under the build folder's
// "<suite>-shots"; the reference lives in tests/<suite>/ref. A missing reference is named in the
// failure with the actual picture beside it; KIT_UPDATE_SCREENSHOTS=1 rewrites the references.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"

namespace testsupport {

inline void ExpectLooksLikeReference(kit::SHostWnd& host, const std::string& suite, const std::string& name) {
  const std::filesystem::path outDir = std::filesystem::path(DRAVIK_BINARY_DIR) / (suite + "-shots");
  std::filesystem::create_directories(outDir);
  const std::string actual = (outDir / name).string();
  const std::string reference = std::string(DRAVIK_SOURCE_DIR) + "/tests/" + suite + "/ref/" + name;
  ASSERT_TRUE(kit::TestDriver::SavePng(host, actual)) << actual;
  if (std::getenv("KIT_UPDATE_SCREENSHOTS")) {
    std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
    std::filesystem::copy_file(actual, reference, std::filesystem::copy_options::overwrite_existing);
  }
  auto want = gfx::LoadImageFile(reference);
  auto got = gfx::LoadImageFile(actual);
  ASSERT_TRUE(want) << "no reference " << reference << "; the window is in " << actual;
  ASSERT_TRUE(got);
  const gfx::Surface& shot = got->frames[0].pixels;
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(want->frames[0].pixels, shot, 8, shot.Width() * shot.Height() / 200, &why))
      << name << ": " << why << " (actual in " << actual << ")";
}

}  // namespace testsupport
