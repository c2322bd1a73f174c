#include "catalogs/CatalogData.h"

#include "base/Lazy.h"

CatalogData::CatalogData() = default;
CatalogData::~CatalogData() = default;

SiteList* CatalogData::Sites() { return Lazy(sites_); }
UpdateList* CatalogData::Updates() { return Lazy(updates_); }
AsteroidTable* CatalogData::Asteroids(int capacity) { return Lazy(asteroids_, capacity); }
StarStore* CatalogData::Stars(int capacity) { return Lazy(stars_, capacity); }
int CatalogData::BuildStarTree() {
  if (!stars_) return 1;
  stars_->BuildTree();
  return 0;
}
