// The profile page's edit mode: the fields, the chosen avatar image with its
// preview, and the save with its steps, progress and failure texts.
import { useEffect, useRef, useState } from 'react';

import { useClientProfile } from '../../client/profile';
import { clearProfileCache } from '../../hooks/useUserProfile';
import { useMediaUpload } from '../../hooks/useMediaUpload';
import { ActionType, getDifficulty } from '../../pow/actionPow';
import { miningHintText, useMiningEstimate } from '../../pow/miningEstimate';
import { AVATAR_MAX_BYTES, type ProfileInfo } from '../../profile/profile';
import { saveProfile, type ProfileFields, type UploadedAvatar } from '../../profile/profileSave';
import { errorMessage } from '../../rpc/rpcErrors';
import type { ActionSigner } from '../../signing/signedActions';
import { sponsorshipRefusal, type SponsorshipState } from '../../sponsorship/sponsorship';
import { useRpc } from '../../providers/RpcProvider';

export type SaveStep = 'uploading' | 'mining' | 'submitting' | null;

export function sizeMb(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1);
}

export interface ProfileEditorInput {
  ownKey: string | null;
  signer: ActionSigner | null;
  isSponsored: SponsorshipState;
  /** Reads the profile again after a save. */
  refetch: () => Promise<void>;
}

export function useProfileEditor({ ownKey, signer, isSponsored, refetch }: ProfileEditorInput) {
  const { rpc, connected } = useRpc();
  const { memberProfiles, sponsorGate: gate, signedActions } = useClientProfile();
  const { page } = memberProfiles;
  const media = useMediaUpload({ rpc, connected });
  const [editing, setEditing] = useState(false);
  const [fields, setFields] = useState<ProfileFields>({ displayName: '', bio: '', website: '' });
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [step, setStep] = useState<SaveStep>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [progress, setProgress] = useState({ attempts: 0, elapsedMs: 0 });
  const cancelled = useRef(false);

  useEffect(() => () => void (preview && URL.revokeObjectURL?.(preview)), [preview]);

  const startEdit = (info: ProfileInfo | null) => {
    setFields({ displayName: info?.displayName ?? '', bio: info?.bio ?? '', website: info?.website ?? '' });
    setFormError(null);
    setEditing(true);
  };
  const dropImage = () => {
    setFile(null);
    setPreview(null);
  };
  const cancelEdit = () => {
    setEditing(false);
    dropImage();
    setFormError(null);
  };
  const pick = (chosen: File | undefined) => {
    if (!chosen) return;
    if (!chosen.type.startsWith('image/')) return setFormError('Please select an image file');
    if (chosen.size > AVATAR_MAX_BYTES) return setFormError(`Image must be under 1 MB (yours is ${sizeMb(chosen.size)} MB)`);
    setFormError(null);
    setFile(chosen);
    setPreview(URL.createObjectURL(chosen));
  };

  const save = async () => {
    setFormError(null);
    if (page.saveNeedsConnectionAndSponsor) {
      if (!ownKey || !signer || !rpc || !connected) return setFormError(page.texts.notConnected);
      const refused = sponsorshipRefusal(gate, 'saveProfile', isSponsored);
      if (refused) return setFormError(refused);
    } else if (!ownKey || !signer || !rpc) {
      return setFormError(page.texts.notConnected);
    }
    try {
      let avatar: UploadedAvatar | null = null;
      if (file) {
        setStep('uploading');
        const uploaded = await media.uploadImage(file);
        if (!uploaded.success || !uploaded.result) {
          const text = uploaded.needsCompression
            ? `Image is too large (${sizeMb(file.size)} MB); the limit is 1 MB.`
            : uploaded.error || 'Failed to upload avatar image';
          setStep(null);
          return setFormError(text);
        }
        avatar = { mediaHash: uploaded.result.mediaHash, mediaType: uploaded.result.mediaType };
      }
      cancelled.current = false;
      setProgress({ attempts: 0, elapsedMs: 0 });
      await saveProfile({
        rpc: rpc!,
        authorPublicKey: ownKey!,
        signer: signer!,
        fields,
        avatar,
        actions: signedActions!,
        options: memberProfiles,
        onStep: setStep,
        onProgress: (p) => setProgress({ attempts: p.attempts, elapsedMs: p.elapsedMs }),
        isCancelled: () => cancelled.current,
      });
      clearProfileCache(ownKey!);
      await refetch();
      setEditing(false);
      dropImage();
    } catch (caught) {
      const message = errorMessage(caught, page.texts.saveFailed);
      setFormError(message === 'Mining cancelled' ? null : page.texts.miningFailed && /mining/i.test(message) ? page.texts.miningFailed : message);
    } finally {
      setStep(null);
    }
  };

  const estimate = useMiningEstimate(getDifficulty(ActionType.Post));
  return {
    editing,
    fields,
    setFields,
    preview,
    step,
    busyText: step === 'mining' ? miningHintText(page.texts.mining, estimate) : step ? page.texts[step] : null,
    formError,
    progress,
    startEdit,
    cancelEdit,
    pick,
    save,
    cancelMining: () => {
      cancelled.current = true;
    },
  };
}

export type ProfileEditor = ReturnType<typeof useProfileEditor>;
