// The firework effect: camera-facing sprites added onto the picture ("burstel"), the
// fireworks' light inside the smoke cloud ("TSmoke"), light spots in the top-down light map
// ("TLight") and ribbons extruded sideways on screen ("TBelt"). Every pass adds light.

float4x4 view_proj_matrix;
float4x4 world_matrix;
float3 pos0;
float aspect;
float coronaExp;
float4 lightColor = {1, 1, 1, 1};
texture Corona_Tex;
texture smokTex1;
texture smokTex2;
float Lighthaigh;
float Lightdirect;

sampler Corona {
    Texture = Corona_Tex;
    AddressU = CLAMP;
    AddressV = CLAMP;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
}

sampler smokSamp1 {
    Texture = smokTex1;
    AddressU = CLAMP;
    AddressV = CLAMP;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
}

sampler smokSamp2 {
    Texture = smokTex2;
    AddressU = MIRROR;
    AddressV = MIRROR;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
}

// The sprite's centre in clip space; the quad's corners are offsets around it.
glsl SpriteCentre
uniform mat4 view_proj_matrix;
uniform mat4 world_matrix;
uniform vec3 pos0;
uniform float aspect;
out vec2 texCoord0;

vec4 spriteCentre() { return view_proj_matrix * vec4(pos0, 1.0); }
endglsl

// Offsets divided by the aspect keep the sprite's shape on screen; dividing by the centre's
// w makes it shrink with distance.
glsl SpriteVS
void main() {
    vec4 c = spriteCentre();
    vec4 s = world_matrix * inPosition;
    gl_Position = kvToClip(vec4(s.x / aspect + c.x, s.y + c.y, s.z + c.z, c.w));
    texCoord0 = inTexCoord0;
}
endglsl

// The light sprites again, with the place on the screen for the smoke cloud's picture.
glsl SmokeVS
out vec2 texCoord1;

void main() {
    vec4 c = spriteCentre();
    vec4 s = world_matrix * inPosition;
    vec4 p = vec4(s.x / aspect + c.x, s.y + c.y, c.z, c.w);
    gl_Position = kvToClip(p);
    texCoord0 = inTexCoord0;
    texCoord1 = vec2(0.5 * p.x / c.z + 0.5, -0.5 * p.y / c.z + 0.5);
}
endglsl

// Top-down: world x and z of -1000..1000 span the light map; higher bursts light a wider
// patch of ground.
glsl LightVS
uniform vec3 pos0;
uniform float Lighthaigh;
uniform float Lightdirect;
out vec2 texCoord0;

void main() {
    float h = pos0.y / Lighthaigh;
    gl_Position = kvToClip(vec4(inPosition.x * h + pos0.x / Lightdirect,
                                -(inPosition.y * h + pos0.z / Lightdirect), 0.0, 1.0));
    texCoord0 = inTexCoord0;
}
endglsl

// The brightness and colour constants of the old pixel shaders held -1..1 only; clamping them
// keeps the picture the same.
glsl SpriteConstants
uniform float coronaExp;
uniform vec4 lightColor;

float brightness() { return clamp(coronaExp, -1.0, 1.0); }
vec4 colour() { return clamp(lightColor, -1.0, 1.0); }
endglsl

// The grey sprite pictures carry their alpha in the red channel.
glsl SpritePS
uniform sampler2D Corona;
in vec2 texCoord0;

void main() {
    vec4 t = texture(Corona, texCoord0);
    float k = brightness();
    vec4 c = colour();
    kvEmit(vec4(t.rgb * k * c.rgb, t.r * k * c.a));
}
endglsl

// Light shows only where the smoke cloud's picture is bright at the same place on screen.
glsl SmokePS
uniform sampler2D smokSamp1;
uniform sampler2D smokSamp2;
in vec2 texCoord0;
in vec2 texCoord1;

void main() {
    vec4 a = texture(smokSamp1, texCoord0);
    vec4 b = texture(smokSamp2, texCoord1);
    kvEmit(a * b * brightness() * colour());
}
endglsl

// Each ribbon point moves sideways, across the ribbon's direction in clip space, by its
// signed half-width.
glsl BeltVS
uniform mat4 view_proj_matrix;
uniform float aspect;
out vec4 colour0;
out vec2 texCoord0;
out float level;

void main() {
    vec4 p0 = view_proj_matrix * inPosition;
    vec4 p1 = view_proj_matrix * vec4(inNormal, 1.0);
    vec4 n = normalize(p1 - p0);
    float w = inTexCoord1.x;
    gl_Position = kvToClip(p0 + vec4(-n.y * w / aspect, n.x * w, 0.0, n.w));
    colour0 = inColor;
    texCoord0 = inTexCoord0;
    level = inTexCoord1.y;
}
endglsl

glsl BeltPS
uniform sampler2D Corona;
in vec4 colour0;
in vec2 texCoord0;
in float level;

void main() {
    vec4 t = texture(Corona, texCoord0);
    vec4 m = colour0 * clamp(level, 0.0, 1.0);
    kvEmit(vec4(t.rgb * m.rgb, t.r * m.a));
}
endglsl

technique burstel {
    pass burstel0 {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        AlphaTestEnable = TRUE;
        VertexShader = SpriteCentre, SpriteVS;
        FragmentShader = SpriteConstants, SpritePS;
    }
}

technique TSmoke {
    pass TSmoke0 {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        Lighting = FALSE;
        AlphaTestEnable = TRUE;
        VertexShader = SpriteCentre, SmokeVS;
        FragmentShader = SpriteConstants, SmokePS;
    }
}

technique TLight {
    pass TLight0 {
        ZEnable = FALSE;
        ZWriteEnable = FALSE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        Lighting = FALSE;
        AlphaTestEnable = TRUE;
        VertexShader = LightVS;
        FragmentShader = SpriteConstants, SpritePS;
    }
}

technique TBelt {
    pass TBelt0 {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        Lighting = FALSE;
        AlphaTestEnable = TRUE;
        VertexShader = BeltVS;
        FragmentShader = BeltPS;
    }
}
