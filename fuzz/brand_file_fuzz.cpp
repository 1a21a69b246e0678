// Feeds arbitrary bytes as a brand file ("app_brand.json", "remembered_brand.json") and checks
//  - reading never crashes or trips a sanitizer;
//  - a remembered brand reads back as the same brand;
//  - the server address it names has one canonical form: normalising it again changes nothing;
//  - the tenant's settings (the same bytes as the bootstrap's "tenantSettings") make a brand too.
//
// Input: the file's bytes.

#include "core/api/api_client.h"
#include "core/brand/app_brand.h"
#include "core/json/json.h"

#include "fuzz_target.h"

#include <QUrl>

#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(brand_file_fuzz)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AppBrand> brand = AppBrand::fromFileContent(bytes);
    if (!brand)
        return 0;
    const std::optional<AppBrand> remembered
        = AppBrand::fromFileContent(QByteArray::fromStdString(toJsonText(brand->toJson())));
    if (!remembered || *remembered != *brand)
        fail("a remembered brand reads back differently");

    // A canonical origin stays as it is. (An address without a host is kept as written, less
    // one final "/" on each pass.)
    const QString server = ApiClient::normalizeBaseUrl(brand->serverUrl);
    const QUrl origin(server, QUrl::TolerantMode);
    if (origin.isValid() && !origin.host().isEmpty()
        && ApiClient::normalizeBaseUrl(server) != server)
        fail("a canonical server address changes when normalised again");

    const JsonObject settings = brand->toJson();
    const AppBrand tenant = AppBrand::fromTenantSettings(settings, server);
    if (tenant.appName.isEmpty() || tenant.serverUrl != server)
        fail("a tenant brand without a name or with another server");
    (void)firstGrapheme(brand->appName);
    return 0;
}
