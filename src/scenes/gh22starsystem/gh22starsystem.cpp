/*
 * Draws the probe model in front of a particle field of stars. Init opens the star and probe
 * tracks, loads the probe, turns the points of a vector drawing into stars centred on the origin
 * and hands them to a particle effect. Draw then updates the shared 3D state and the probe, draws
 * the scene graph, and renders the stars over it with a size, per-star twinkle alphas and a draw
 * count taken from sync tracks. Init must run before Draw or star_alphas, since both use the
 * effect that Init creates.
 */
#include "scenes/gh22starsystem/gh22starsystem.h"

#include <cstdint>
#include <limits>

#include <glm/gtx/string_cast.hpp>

#include "effects/particles.h"
#include "objects3d/model_cache.h"
#include "scenes/gh22probe5solo/gh22probe5solo.h"
#include "scenes/gh22starsystem/star_field.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/vectorengine/vectorengine.h"

namespace {

const char* kStarFile = "data/scenes/svgtest/zendrift revizi redraw by skelm_murks inkscape ungrouped.svg";

}  // namespace

Gh22StarSystem::Gh22StarSystem() = default;
Gh22StarSystem::~Gh22StarSystem() = default;

void Gh22StarSystem::Init() {
  _music->open_sync_track("starSize", 10.0f, true);
  _music->open_sync_track("starDrawCount", 100000.0f, true);
  _scene.AddCamera();
  _scene.AddLight();
  OpenProbeTracks(*_music);
  _probe_node = _model_cache->AddCachedModel(_scene, kProbeFile);

  std::vector<glm::vec3> points;
  {
    // The engine exists only inside this block; only the points it produced are kept.
    VectorEngine engine(kStarFile, _aspect);
    points = engine.GetPoints(7.0f);
  }
  const StarFieldBox bounds = StarFieldBounds(points);
  LogVerbose("Bounds: {}, {}", glm::to_string(bounds.min), glm::to_string(bounds.max));
  LogVerbose("Center: {}", glm::to_string(StarFieldCentre(points)));
  // Points that are not finite are dropped here, so _stars can be shorter than the drawing's point
  // list; the twinkle and the particle effect both go by _stars.
  _stars = CentredStars(points);
  LogVerbose("Animating {} stars", _stars.size());
  _star_effect.reset();
  _star_effect = std::make_unique<Effects::Particles>(glm::vec3(0.6f, 0.85f, 0.95f), _stars, "");
  _scene.SetSkyBox(glm::vec3(0.0f), 500.0f);
  _scene.Prewarm();
}

void Gh22StarSystem::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

const std::vector<float>& Gh22StarSystem::star_alphas() const { return _star_effect->alphas; }

// The qualified call reaches the free function of the same name; an unqualified call would find
// this member first and call itself.
void Gh22StarSystem::UpdateProbe() { ::UpdateProbe(*_probe_node, *_music); }

void Gh22StarSystem::Draw() {
  const float beat = static_cast<float>(_music->get_beat());
  UpdateCommon3D(_scene, *this);
  UpdateProbe();
  _scene.DrawSceneGraph();

  _scene.GetCamera()->Reshape(_width, _height, _aspect);
  _star_effect->size = _music->get_sync_value("starSize");
  // The alphas are rewritten in place every frame, one per centred star, so after the first frame
  // the vector no longer changes size.
  StarTwinkle(_stars.size(), beat, _star_effect->alphas);
  _star_effect->draw_first = 0;
  // A negative count becomes 0, which (with first 0) draws every star.
  _star_effect->draw_count = static_cast<uint64_t>(SaturatingClamp<int64_t>(
      _music->get_sync_value("starDrawCount"), 0, std::numeric_limits<int64_t>::max()));
  _star_effect->render(_music->get_beat());
}

std::unique_ptr<Scene> CreateGh22StarSystem() { return std::make_unique<Gh22StarSystem>(); }
