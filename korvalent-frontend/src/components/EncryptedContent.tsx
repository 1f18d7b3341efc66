// A post body that may be a passphrase envelope: opened with the page's
// remembered passphrases when one fits, else locked behind a passphrase
// field. What the user unlocks can be remembered for the post and as the
// default tried on every encrypted post.
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { decryptPost, isDamagedEnvelope, isEncrypted, type EncryptionOptions } from '../encryption/encryption';
import { usePassphraseStore, type PassphraseStore } from '../encryption/passphraseStore';
import { Icon } from './icons';

export function EncryptedBadge(): ReactNode {
  return (
    <span className="korvalent-encrypted-badge" title="This content is encrypted">
      <Icon name="lock" size={12} />
      Encrypted
    </span>
  );
}

export function DecryptedBadge(): ReactNode {
  return (
    <span className="korvalent-decrypted-badge" title="Decrypted with your passphrase">
      <Icon name="unlock" size={12} />
      Decrypted
    </span>
  );
}

export interface EncryptedContentProps {
  contentId: string;
  /** The body as delivered: an envelope, or plain text shown as it is. */
  body: string;
  /** The title as delivered ("[Encrypted Post]" for an encrypted post). */
  title: string;
  /** With the passphrase that opened the post, stored or not (a page opens the post's images with it). */
  onDecrypted?(title: string, body: string, passphrase: string): void;
  onLocked?(): void;
  /** Default: the page's store. */
  passphraseStore?: PassphraseStore;
  /** The forum passes its worker's key derivation. */
  encryption?: EncryptionOptions;
}

export const DAMAGED_CONTENT_TEXT = 'This content is damaged and cannot be decrypted.';

interface Opened {
  title: string;
  body: string;
}

export function EncryptedContent(props: EncryptedContentProps): ReactNode {
  const { contentId, body, title, passphraseStore, encryption } = props;
  const store = usePassphraseStore(passphraseStore);
  const [opened, setOpened] = useState<Opened | null>(null);
  const [passphrase, setPassphrase] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [remember, setRemember] = useState(true);
  const [makeDefault, setMakeDefault] = useState(() => !store.hasDefaultPassphrase());
  const defaultTouched = useRef(false);
  const callbacks = useRef(props);
  callbacks.current = props;
  const fieldId = useId();
  const encrypted = isEncrypted(body);

  // The default-passphrase box follows the stored default until the user
  // touches it: the store may still be loading at the first render.
  useEffect(() => {
    let live = true;
    void store.ready.then(() => {
      if (live && !defaultTouched.current) setMakeDefault(!store.hasDefaultPassphrase());
    });
    return () => {
      live = false;
    };
  }, [store]);

  useEffect(() => {
    setOpened(null);
    setError(null);
    if (!encrypted) return;
    let live = true;
    void (async () => {
      await store.ready;
      for (const candidate of store.getPassphrasesToTry(contentId)) {
        const post = await decryptPost(body, candidate, encryption);
        if (!live) return;
        if (post) {
          setOpened(post);
          callbacks.current.onDecrypted?.(post.title, post.body, candidate);
          return;
        }
      }
    })();
    return () => {
      live = false;
    };
    // The passphrases are tried again only for another post or body.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [contentId, body, encrypted, store]);

  if (!encrypted) {
    return (
      <div className="korvalent-encrypted-content">
        <h2>{title}</h2>
        <p>{body}</p>
      </div>
    );
  }

  const unlock = async (event: FormEvent) => {
    event.preventDefault();
    if (!passphrase.trim()) {
      setError('Please enter a passphrase');
      return;
    }
    if (isDamagedEnvelope(body)) {
      setError(DAMAGED_CONTENT_TEXT);
      return;
    }
    setError(null);
    setWorking(true);
    try {
      const post = await decryptPost(body, passphrase, encryption);
      if (!post) {
        setError('Incorrect passphrase');
        return;
      }
      setOpened(post);
      if (remember) void store.savePassphrase(contentId, passphrase);
      if (makeDefault) void store.setDefaultPassphrase(passphrase);
      callbacks.current.onDecrypted?.(post.title, post.body, passphrase);
    } catch {
      setError('Decryption failed');
    } finally {
      setWorking(false);
    }
  };

  const lock = () => {
    setOpened(null);
    setPassphrase('');
    callbacks.current.onLocked?.();
  };

  if (opened) {
    return (
      <div className="korvalent-encrypted-content korvalent-unlocked">
        <div className="korvalent-encrypted-bar">
          <DecryptedBadge />
          <button type="button" title="Lock content" onClick={lock}>
            Lock
          </button>
        </div>
        <h2>{opened.title}</h2>
        <p>{opened.body}</p>
      </div>
    );
  }

  return (
    <form className="korvalent-encrypted-content korvalent-locked" onSubmit={(e) => void unlock(e)}>
      <span className="korvalent-lock-icon">
        <Icon name="lock" size={28} />
      </span>
      <h2>Encrypted Content</h2>
      <p>This post is encrypted. Enter the passphrase to view it.</p>
      <label htmlFor={fieldId} className="korvalent-visually-hidden">
        Passphrase
      </label>
      <input
        id={fieldId}
        type="password"
        placeholder="Enter passphrase..."
        autoFocus
        autoComplete="off"
        value={passphrase}
        onChange={(e) => setPassphrase(e.target.value)}
      />
      <button type="submit" disabled={working || !passphrase.trim()}>
        {working ? 'Decrypting...' : 'Unlock'}
      </button>
      <label>
        <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} /> Remember for this
        post
      </label>
      <label>
        <input
          type="checkbox"
          checked={makeDefault}
          onChange={(e) => {
            defaultTouched.current = true;
            setMakeDefault(e.target.checked);
          }}
        />{' '}
        Set as default passphrase
      </label>
      {error && (
        <p className="korvalent-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
