// sample effect
float4x4 view_proj_matrix;
float coronaExp = 0.5;
float3 pos0;
float4 lightColor = { 1, 1, 1, 1 };
texture Corona_Tex;
float unused = 2;

sampler Corona {
    Texture = Corona_Tex;
    AddressU = CLAMP;
    AddressV = CLAMP;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
}

glsl common
uniform mat4 view_proj_matrix;
uniform vec3 pos0;
endglsl

glsl spriteVertex
out vec2 uv;
void main() {
    uv = inTexCoord0;
    gl_Position = kvToClip(view_proj_matrix * vec4(pos0 + inPosition.xyz, 1.0));
}
endglsl

glsl spriteFragment
uniform float coronaExp;
uniform vec4 lightColor;
uniform sampler2D Corona;
in vec2 uv;
void main() {
    vec4 t = texture(Corona, uv);
    kvEmit(vec4(t.rgb * coronaExp * lightColor.rgb, t.r * coronaExp * lightColor.a));
}
endglsl

technique burstel {
    pass burstel0 {
        ZENABLE = TRUE;
        ZWRITEENABLE = FALSE;
        SRCBLEND = ONE;
        DESTBLEND = ONE;
        CULLMODE = NONE;
        ALPHABLENDENABLE = TRUE;
        ALPHATESTENABLE = TRUE;
        VertexShader = common, spriteVertex;
        FragmentShader = spriteFragment;
    }
}

technique TLight {
    pass TLight0 {
        ZENABLE = FALSE;
        LIGHTING = FALSE;
        ALPHAREF = 0;
        ALPHAFUNC = GREATER;
        VertexShader = common, spriteVertex;
        FragmentShader = spriteFragment;
    }
    pass TLight1 {
        CULLMODE = CCW;
        VertexShader = common, spriteVertex;
        FragmentShader = spriteFragment;
    }
}
