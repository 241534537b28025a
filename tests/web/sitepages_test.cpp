// The product site's fixed pages follow the site that "server.ini" names.
#include <gtest/gtest.h>

#include "web/SitePages.h"

namespace {

// Runs a table of site roots through SetSiteRoot and checks the address SitePage then gives for a
// built-in one. The root stays set between calls, so each row sets its own first.
TEST(SitePages, TheConfiguredSiteServesTheProductsPages) {
  const struct {
    const char* name;
    const char* root;
    const char* builtIn;
    const char* opened;
  } cases[] = {
      {"loopback stand-in", "http://127.0.0.1:41234", "https://www.dravik.example/tovrapcstatic/how_to_trade.html",
       "http://127.0.0.1:41234/tovrapcstatic/how_to_trade.html"},
      {"root with a path", "http://127.0.0.1:5000/site/", "https://static.dravik.example/a/b.html?x=1",
       "http://127.0.0.1:5000/a/b.html?x=1"},
      {"the built-in site itself", "http://www.dravik.example", "https://www.dravik.example/p.html",
       "https://www.dravik.example/p.html"},
      {"no site", "", "https://www.dravik.example/p.html", "https://www.dravik.example/p.html"},
      {"not a web address", "zerkit://x", "https://www.dravik.example/p.html", "https://www.dravik.example/p.html"},
  };
  // In the second row the root's own /site/ is dropped, while the page's path and ?x=1 are kept.
  for (const auto& c : cases) {
    web::SetSiteRoot(c.root);
    EXPECT_EQ(web::SitePage(c.builtIn), c.opened) << c.name;
  }
  // Clears the root, which would otherwise outlast this test.
  web::SetSiteRoot("");
}

}  // namespace
