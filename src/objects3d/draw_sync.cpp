// The per-frame lighting look of a 3D scene from the shared render tracks.
#include "objects3d/objects3d.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/saturate.h"

void Objects3D::UpdateSyncParameters(float scene_size, Music* music) {
  if (!music) OX_EXIT("Objects3D::UpdateSyncParameters needs the music object for its sync tracks");
  const float ambient = music->get_sync_value("lightAmbient");
  settings.look.ambient = glm::vec3(ambient, ambient, ambient);
  settings.look.exposure = music->get_sync_value("lightExposure");
  settings.look.f0 = music->get_sync_value("lightF0");
  const float ibl = music->get_sync_value("lightIBL");
  settings.look.ibl_color = glm::vec4(ibl, ibl, ibl, 1.0f);

  const float marker = music->get_sync_value("lightDrawSize") * scene_size * 0.02f;
  settings.light_markers = marker > 0.001f;
  settings.light_marker_size = marker;

  settings.shadows = music->get_sync_value("lightShadows") > 0.5f;
  for (const auto& light : scene.lights) {
    light->castShadows = settings.shadows;
    if (settings.shadows) light->CreateShadowTextures();
  }

  const float glow_value = music->get_sync_value("sceneGlowIntensity");
  // Truncation toward zero, as a plain cast does; the saturating conversion keeps NaN
  // and huge values defined.
  settings.glow_samples = SaturatingCast<int32_t>(music->get_sync_value("sceneGlowSamples"));
  settings.glow_scale = music->get_sync_value("sceneGlowScale");
  settings.glow_intensity = glow_value;
  settings.glow = glow_value > 0.001f;

  settings.skybox_angle = music->get_sync_value("sceneSkyBoxRot");
  skybox.position.y = music->get_sync_value("sceneSkyBoxHeight");
}
