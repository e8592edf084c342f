// Physics: the part the instances use.
//
// Least form until the physics world exists: the instance's physics record
// and the world call that destroys its body.
#pragma once

class CPhysicsObject {
public:
    virtual ~CPhysicsObject() = default;
};

class CPhysicsWorld {
public:
    // Destroys the body in the world; the record stays for its owner to free.
    void DestroyBody(CPhysicsObject* object);
    int m_destroyedBodies = 0;
};
