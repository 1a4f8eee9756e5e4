// Inside the CPU device: triangles from clip space to pixels. A draw's vertices and triangles
// are queued with what shades them; at finish() the queue is clipped, projected, culled and set
// up in pieces over the pool's threads, then drawn in bands of rows spread over them, each band
// drawing every triangle in the order queued (so blending keeps its order).
//
// Conventions are the GL device's: Direct3D's pixel centres sit on whole numbers and each
// pixel is sampled 1/128 of a pixel right of and below its centre (the GL device moves its
// picture by just under half a pixel); positions snap to 1/256 of a pixel; attributes are
// interpolated with perspective; depth is 16 bits.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/cpu_program.h"
#include "platform/cpu/texture_sampling.h"
#include "platform/cpu/tinted_span.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

// Where pixels go: a colour picture (D3DCOLOR, rows top first) and an optional depth picture.
// The area drawn is what both cover.
struct CpuTarget {
    std::uint32_t* colour = nullptr;
    int width = 0, height = 0;
    bool hasAlpha = true;  // X8R8G8B8 targets read and keep alpha 1
    std::uint16_t* depth = nullptr;
    int depthWidth = 0, depthHeight = 0;
};

// The pixel states of a draw: depth test and write, alpha test, blending.
struct CpuPixelStates {
    bool depthTest = false;
    DWORD depthFunc = D3DCMP_LESSEQUAL;
    bool depthWrite = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;  // ALWAYS when the test is off
    float alphaRef = 0.0f;            // 0..255
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    float blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Everything a draw's pixels need besides its triangles.
struct CpuShading {
    CpuFragmentFunction run = nullptr;
    CpuLevelFunction levels = nullptr;  // the program's integer form, where it has one
    // The fragment program's uniforms: the first uniformFloats of them are read (by offsets).
    // They change from draw to draw far more often than the rest, so the queue keeps them apart.
    std::array<float, CPU_MAX_UNIFORM_FLOATS> uniforms{};
    int uniformFloats = CPU_MAX_UNIFORM_FLOATS;
    std::array<std::uint8_t, 16> offsets{};  // of the fragment program's uniforms
    std::array<CpuTextureUnit, CPU_MAX_SAMPLERS> samplers{};
    int varyings = 0;
    CpuPixelStates states;
    DWORD cull = D3DCULL_NONE;
    // The shading is a texture tinted by the diffuse colour (varyings 0-3), the texture
    // coordinates in varyings 4-5, the alpha the diffuse alpha, added (by ONE or SRCALPHA),
    // kept the larger of (MAX) or not blended, with no depth or alpha test: where a triangle's
    // colour is the same at every corner, only the channels its colour lights are drawn (see
    // drawTintedSpan), and a span that samples one place is one colour.
    bool tintedTexture = false;
};

class CpuRasteriser {
  public:
    explicit CpuRasteriser(BandPool* pool) : pool_(pool) {}

    // Draws what is queued, then draws into this target from now on.
    void setTarget(const CpuTarget& target);
    const CpuTarget& target() const { return target_; }

    // Starts a draw shaded this way (the triangles that follow use it).
    void beginDraw(const CpuShading& shading);
    // Starts a draw shaded as the last one but for its uniforms (count floats, as
    // CpuShading::uniforms): only these are kept anew.
    void beginDraw(const float* uniforms, int count);
    // Room for count vertices of the current draw, in clip space, to be written at once and
    // whole (the room is not cleared); the first one's index in *first.
    CpuVertexOut* addVertices(std::size_t count, std::uint32_t* first);
    // Queues one triangle of the current draw by the indexes of its vertices.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Draws everything queued.
    void finish();
    bool empty() const { return queued_.empty(); }
    // Pixels written (passing every test) since the rasteriser was made.
    std::uint64_t pixelsWritten() const { return written_.load(std::memory_order_relaxed); }
    // Tinted screen quads queued one after another are drawn together, row by row, each span in
    // one vector pass (see drawTintedRun); off, each triangle is drawn alone through the plain
    // loops, with the same results (to compare the two).
    void setFusedTintedRuns(bool on) { fusedTintedRuns_ = on; }
    // Short spans of one shading are coloured together, many at a time (see SpanBatch); off,
    // each is coloured alone, with the same results (to compare the two).
    void setBatchedSpans(bool on) { batchedSpans_ = on; }

  private:
    struct Plane {
        float at = 0.0f, dx = 0.0f, dy = 0.0f;  // value at the triangle's origin, change per pixel
    };
    struct Triangle {
        int shading = 0;
        // A triangle of one row (most far sprites' and sparks') keeps that row's columns from
        // set-up (left above right: none kept); in what would otherwise be padding.
        std::int16_t rowLeft = 0, rowRight = -1;
        const float* uniforms = nullptr;  // the fragment program's, in the queue's blocks
        int top = 0, bottom = 0;          // rows, inclusive
        double x[3], y[3];  // snapped screen positions, interior on the left of each edge
        float originX = 0.0f, originY = 0.0f;
        bool perspective = false;
        Plane z, q;
        Plane varyings[CPU_MAX_VARYINGS];
    };
    struct ScreenVertex {
        double x, y;
        float z, q;
        float v[CPU_MAX_VARYINGS];
    };
    struct QueuedTriangle {
        std::uint32_t corners[3];
        int shading;
        std::uint32_t uniforms;  // where its draw's uniforms begin in uniforms_
    };
    struct Rows {
        int top, bottom;
    };
    // A run of tinted triangles a band draws together.
    static constexpr int MAX_TINTED_RUN = 16;
    struct TintedRun {
        const Triangle* triangles[MAX_TINTED_RUN];
        const CpuShading* shadings[MAX_TINTED_RUN];
        int count = 0;
    };
    // Short spans (small triangles: sprites far away, ribbons) from any rows and triangles of
    // one shading, in the order drawn, coloured by one call of the fragment program and then
    // written in that order (all at once where no pixel is in two of them). Only for shadings whose
    // colours do not hang on what is written before them: no depth write, no texture read from the
    // target.
    static constexpr int MAX_BATCHED_SPAN = 16;
    // Rows of one band: a piece of work for one thread.
    static constexpr int BAND_ROWS = 16;
    struct BatchedSpan {
        int y, x, count, offset;
        int previous;  // the batch's span before it on the same row (-1: none)
    };
    struct SpanBatch {
        int shading = -1;
        const float* uniforms = nullptr;
        bool derivatives = false;
        int spans = 0;
        bool repeats = false;  // a pixel is in two of the spans
        BatchedSpan span[CPU_SPAN];
        // The last span on each row of the band (-1: none), so that a span is compared only
        // with those of its row.
        std::int8_t lastInRow[BAND_ROWS];
        // Empties the batch (once drawn).
        void clear() {
            spans = 0;
            repeats = false;
            std::fill(std::begin(lastInRow), std::end(lastInRow), std::int8_t(-1));
        }
        bool pass[CPU_SPAN];
        std::uint16_t depth[CPU_SPAN];
        CpuFragments pixels;
    };
    // The triangles set up from one piece of the queue, in order; their rows apart, which is
    // all a band looks at to pass one by; the pixels of their bounds.
    // Each band's triangles by their indexes, in order: band b's are inBand[bandFirst[b]] up to
    // inBand[bandFirst[b + 1]], so that a band passes by no other band's triangles.
    // Each on cache lines of its own: the threads setting up neighbouring pieces would
    // otherwise pass the lines that hold their ends back and forth at every triangle.
    struct alignas(64) SetUpPiece {
        std::vector<Triangle> triangles;
        std::vector<Rows> rows;
        std::vector<std::uint32_t> bandFirst;
        std::vector<std::uint32_t> inBand;
        double pixels = 0.0;
    };

    void keepLastDraw();
    void setUpPiece(int piece);
    static void sortIntoBands(int bands, SetUpPiece* piece);
    // Which draw a triangle belongs to, as set-up hands it on.
    struct DrawOf {
        int shading;
        const float* uniforms;
    };
    // A queued corner as set-up found it: the clip planes it is outside of and, where inside
    // them all, its place on the screen.
    static constexpr int PLACED_CORNERS = 4;
    struct PlacedCorner {
        std::uint32_t index = ~0u;
        int varyings = 0;
        unsigned outside = 0;
        bool onScreen = false;  // placed, and finite there
        ScreenVertex screen;
    };
    // A triangle with a corner outside a plane, clipped.
    void clip(const CpuVertexOut& a, const CpuVertexOut& b, const CpuVertexOut& c,
              const CpuShading& shading, DrawOf draw, SetUpPiece* out) const;
    // The corner on the screen (snapped); false where it lands nowhere finite.
    bool place(const CpuVertexOut& v, int varyings, ScreenVertex* s) const;
    void addPolygon(const CpuVertexOut* const* vertices, int count, const CpuShading& shading,
                    DrawOf draw, SetUpPiece* out) const;
    // A polygon of placed corners, culled and cut into triangles from its first corner.
    void addScreenPolygon(const ScreenVertex* const* screen, int count, const CpuShading& shading,
                          DrawOf draw, SetUpPiece* out) const;
    void setUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int varyings,
               DrawOf draw, SetUpPiece* out) const;
    void drawBand(int band);
    bool joinsTintedRun(const Triangle& triangle, const CpuShading& shading) const;
    int drawTintedRun(const TintedRun& run, int first, int last);
    bool tintedRow(const Triangle& triangle, const CpuShading& shading, int y, int left, int right,
                   TintedRow* row) const;
    static void tintOf(const Triangle& triangle, const CpuShading& shading, float tint[4],
                       float* alpha, float* factor);
    // The columns of row y the triangle covers; false where it covers none.
    bool rowColumns(const Triangle& triangle, int y, int* left, int* right) const;
    // The same, taken from set-up where it kept them.
    bool drawnColumns(const Triangle& triangle, int y, int* left, int* right) const;
    int drawRow(const Triangle& triangle, const CpuShading& shading, int y);
    bool batchesSpans(const CpuShading& shading) const;
    // Row y of the triangle into the batch (long spans drawn at once); returns the pixels
    // written by batches drawn on the way.
    int batchRow(const Triangle& triangle, const CpuShading& shading, int y, SpanBatch* batch);
    int drawBatch(SpanBatch* batch);
    static void spanVaryings(const Triangle& triangle, int varyings, float sx, float sy, int count,
                             bool derivatives, bool everyPixel, CpuFragments* pixels, int offset);
    // Returns the pixels written.
    int drawSpan(const Triangle& triangle, const CpuShading& shading, int y, int x, int count);
    int drawTintedSpan(const Triangle& triangle, const CpuShading& shading, int y, int x,
                       int count);
    int writePixels(const CpuPixelStates& states, float (*colour)[CPU_SPAN], const bool* pass,
                    const std::uint16_t* depth, std::uint32_t* row, std::uint16_t* depthRow,
                    int count) const;
    // The same for colours in 8-bit levels (an integer program's), blended in 8 bits; not for
    // BlendKind::General.
    int writeLevels(const CpuPixelStates& states, const std::uint16_t (*levels)[CPU_SPAN],
                    const bool* pass, const std::uint16_t* depth, std::uint32_t* row,
                    std::uint16_t* depthRow, int count) const;

    BandPool* pool_;
    CpuTarget target_;
    int areaWidth_ = 0, areaHeight_ = 0;
    // The draws' shadings (their uniforms apart) and, one block after another, their
    // uniforms; each only where it differs from the one before.
    std::vector<CpuShading> shadings_;
    std::vector<float> uniforms_;
    std::uint32_t uniformsAt_ = 0, uniformsCount_ = 0;  // the current draw's block
    // The queue's vertices: room kept from finish to finish and grown by doubling, never
    // cleared (each is written whole when it is queued).
    std::unique_ptr<CpuVertexOut[]> vertices_;
    std::size_t vertexCount_ = 0, vertexRoom_ = 0;
    std::vector<QueuedTriangle> queued_;
    // Kept from finish to finish, so that their room is made once.
    std::vector<SetUpPiece> setUpPieces_;
    int pieces_ = 0;
    bool fusedTintedRuns_ = true;
    bool batchedSpans_ = true;
    std::atomic<std::uint64_t> written_{0};
};

}  // namespace kestravo
